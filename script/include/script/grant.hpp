// Opening a file or folder to every user of the machine.
#pragma once

#include <string>

namespace deziza::script {

// How a grant ended.  Unscoped with the values the grant has always had, so
// that a caller may still test it against 0 (kGrantWritten).
enum GrantResult : int {
  kGrantWritten = 0,      // the new access list was written back
  kGrantNotRead = -1,     // the access list could not be read (no such path)
  kGrantNotBuilt = -2,    // the new list could not be built
  kGrantNotWritten = -3,  // it could not be written (no right to change permissions)
};

// Adds to the access list of the existing file or folder at path an entry
// that grants the group Everyone full access (FILE_ALL_ACCESS), combined with
// what the group had (GRANT_ACCESS) and inherited by the files and folders
// later created below it.  The entries of other accounts stay.  A path longer
// than 260 bytes is cut to 260, or to 259 where the 260th byte would be the
// first byte of a double-byte character.  The group is named "Everyone";
// where the system knows it by another (localised) name, the entry is made
// for its well-known SID S-1-1-0 instead.
//
// Reports nothing; the object is unchanged when the result is not
// kGrantWritten.
GrantResult GrantEveryoneAccess(const std::string& path);

// The same, trying the group under the given account name first (tests: a
// system that does not know the name).
GrantResult GrantEveryoneAccess(const std::string& path, const char* group_name);

}  // namespace deziza::script
