// Opening a file or folder to every user of the machine.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace deziza::script {

// How a grant ended.  Unscoped with the values the grant has always had, so
// that a caller may still test it against 0 (kGrantWritten).
enum GrantResult : int {
  kGrantWritten = 0,      // the new access list was written back
  kGrantNotRead = -1,     // the access list could not be read (no such path)
  kGrantNotBuilt = -2,    // the new list could not be built
  kGrantNotWritten = -3,  // it could not be written (no right to change permissions)
};

// What the system made of the grants to files of one folder, so that the
// next file of that folder whose security is the same as an earlier one's
// gets the same access list written in one call.  Writing a list recomputes
// the entries a file inherits from its folder: the system opens the folder
// and reads its list for every file, which is most of what a grant costs.
// The result depends only on the file's security before the grant and on
// its folder's list, so a file of the same folder with the same security
// before gets the same result; the first such write of each folder is read
// back and compared, and a folder whose list came out otherwise is not
// remembered again.  Valid while no folder's list changes: a memo lives for
// a stretch of the script in which only files are placed.  Thread-safe.
class GrantMemo {
 public:
  struct Result {
    std::vector<unsigned char> list;  // the access list written (an ACL)
    unsigned short control = 0;       // its inheritance marks (SE_DACL_AUTO_INHERITED, SE_DACL_PROTECTED)
  };
  // The result remembered for a file of folder whose security was before;
  // *checked tells whether a write of it was read back already.
  bool Find(const std::string& folder, const std::vector<unsigned char>& before, Result* result, bool* checked);
  void Keep(const std::string& folder, std::vector<unsigned char> before, Result result);
  void MarkChecked(const std::string& folder, const std::vector<unsigned char>& before);
  // A written result came out otherwise: the folder goes by the whole grant.
  void Refuse(const std::string& folder);
  // How many grants took the remembered result (benchmarks, tests).
  std::size_t Replays() const;
  void CountReplay();

 private:
  struct Entry {
    std::string folder;
    std::vector<unsigned char> before;
    Result result;
    bool checked = false;
    bool refused = false;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::size_t replays_ = 0;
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

// The same, with what earlier grants to files of the same folder came to.
GrantResult GrantEveryoneAccess(const std::string& path, GrantMemo& memo);

// For a file the caller holds open with READ_CONTROL and WRITE_DAC (handle)
// under path: when memo knows what the grant comes to for the file's folder
// and security, writes that through the handle and sets *result.  False
// when it does not, and when what was written came out otherwise: the
// caller then grants by path.
bool GrantFromMemo(void* handle, const std::string& path, GrantMemo& memo, GrantResult* result);

// The same, trying the group under the given account name first (tests: a
// system that does not know the name).
GrantResult GrantEveryoneAccess(const std::string& path, const char* group_name);

}  // namespace deziza::script
