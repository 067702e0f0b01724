// Opening a file or folder to every user of the machine.
#pragma once

#include <string>

namespace deziza::script {

// Adds to the access list of the existing file or folder at path an entry
// that grants the group Everyone full access (FILE_ALL_ACCESS), combined with
// what the group had (GRANT_ACCESS) and inherited by the files and folders
// later created below it.  The entries of other accounts stay.  A path longer
// than 260 bytes is cut to 260, or to 259 where the 260th byte would be the
// first byte of a double-byte character.  The group is named "Everyone";
// where the system knows it by another (localised) name, the entry is made
// for its well-known SID S-1-1-0 instead.
//
// Returns 0 when the entry was written back, -1 when the access list could
// not be read (no such path), -2 when the new list could not be built, -3
// when it could not be written (no right to change permissions).  Reports
// nothing; the object is unchanged on failure.
int GrantEveryoneAccess(const std::string& path);

// The same, trying the group under the given account name first (tests: a
// system that does not know the name).
int GrantEveryoneAccess(const std::string& path, const char* group_name);

}  // namespace deziza::script
