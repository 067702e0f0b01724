// The access grant for Everyone.
#include "script/grant.hpp"

#include <windows.h>

#include <aclapi.h>

#include <cstring>
#include <utility>

namespace deziza::script {
namespace {

// The name buffer of the security calls: 260 bytes of name and a zero.
constexpr std::size_t kNameLimit = 260;

// The inheritance marks of an access list that a remembered result keeps.
constexpr SECURITY_DESCRIPTOR_CONTROL kListMarks = SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED;

// Copies at most kNameLimit bytes of path into name (zero-filled, kNameLimit
// + 1 bytes), never ending on the first byte of a double-byte character.
void CopyObjectName(const std::string& path, char* name) {
  std::size_t length = std::strlen(path.c_str());
  if (length > kNameLimit) {
    length = kNameLimit;
    // Walk by characters: a byte that looks like a lead byte may be the
    // second byte of the character before it.
    std::size_t i = 0;
    while (i < length) {
      std::size_t width = IsDBCSLeadByte(static_cast<BYTE>(path[i])) ? 2 : 1;
      if (i + width > length) break;
      i += width;
    }
    length = i;
  }
  std::memcpy(name, path.data(), length);
}

// The folder part of name, up to its last '/' or '\\' (walked by
// characters: 0x5C can be the second byte of one); empty without one.
std::string FolderOf(const char* name) {
  std::size_t end = 0;
  bool found = false;
  for (std::size_t i = 0; name[i] != '\0';) {
    if (name[i] == '/' || name[i] == '\\') {
      end = i;
      found = true;
    }
    i += IsDBCSLeadByte(static_cast<BYTE>(name[i])) && name[i + 1] != '\0' ? 2 : 1;
  }
  return found ? std::string(name, end) : std::string();
}

// The merged list, or null: SetEntriesInAclA with one entry.
PACL MergeEntry(EXPLICIT_ACCESS_A& entry, PACL current) {
  PACL merged = nullptr;
  if (SetEntriesInAclA(1, &entry, current, &merged) != ERROR_SUCCESS) {
    if (merged != nullptr) LocalFree(merged);
    return nullptr;
  }
  return merged;
}

// A self-relative copy of the parts `what` of the security of the object
// behind handle, in one call when it fits the first guess.
bool ReadSecurity(HANDLE handle, SECURITY_INFORMATION what, std::vector<unsigned char>& out) {
  out.resize(1024);
  for (;;) {
    DWORD needed = 0;
    if (GetKernelObjectSecurity(handle, what, out.data(), static_cast<DWORD>(out.size()), &needed)) {
      out.resize(GetSecurityDescriptorLength(out.data()));
      return true;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= out.size()) return false;
    out.resize(needed);
  }
}

// The object's access list, through one handle when there is one.  A call
// by name opens the object itself, so reading and then writing by name
// opens it twice; a file opened once for both (READ_CONTROL and WRITE_DAC,
// no access to its data) costs one open.  A folder is opened only with
// backup semantics, which are not asked for: folders, and any object that
// cannot be opened so, go by name as they always have, with the results
// those calls give.
class AccessListObject {
 public:
  explicit AccessListObject(char* name)
      : name_(name),
        handle_(CreateFileA(name, READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
        owned_(true) {}
  // Through a handle of the caller's, which stays open.
  AccessListObject(char* name, HANDLE handle) : name_(name), handle_(handle), owned_(false) {}
  ~AccessListObject() {
    if (owned_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }
  AccessListObject(const AccessListObject&) = delete;
  AccessListObject& operator=(const AccessListObject&) = delete;

  bool HasHandle() const { return handle_ != INVALID_HANDLE_VALUE; }

  // The object's list into *list (pointing into what this object keeps; null
  // for an object without one).  Through the handle, the owner, the group
  // and the list are read together: Security() is what a memo compares.
  bool Read(PACL* list) {
    *list = nullptr;
    if (HasHandle()) {
      if (!ReadSecurity(handle_, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        security_))
        return false;
      BOOL present = FALSE, defaulted = FALSE;
      return GetSecurityDescriptorDacl(security_.data(), &present, list, &defaulted) != FALSE;
    }
    if (descriptor_ != nullptr) LocalFree(std::exchange(descriptor_, nullptr));
    return GetNamedSecurityInfoA(name_, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr,
                                 &descriptor_) == ERROR_SUCCESS;
  }
  const std::vector<unsigned char>& Security() const { return security_; }

  DWORD Write(PACL list) const {
    if (HasHandle())
      return SetSecurityInfo(handle_, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr);
    return SetNamedSecurityInfoA(name_, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr);
  }

  // Through the handle only: the list as written, with its marks.
  bool ReadWritten(GrantMemo::Result* result) const {
    std::vector<unsigned char> written;
    if (!ReadSecurity(handle_, DACL_SECURITY_INFORMATION, written)) return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    if (!GetSecurityDescriptorControl(written.data(), &control, &revision) ||
        !GetSecurityDescriptorDacl(written.data(), &present, &list, &defaulted) || !present || list == nullptr)
      return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(list);
    result->list.assign(bytes, bytes + list->AclSize);
    result->control = control & kListMarks;
    return true;
  }
  // Writes a remembered list as it stands, marks included: the system
  // computes nothing more.
  bool WriteRemembered(const GrantMemo::Result& result) const {
    SECURITY_DESCRIPTOR descriptor;
    std::vector<unsigned char> list = result.list;  // the call does not change it; the type asks for it writable
    return InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<PACL>(list.data()), FALSE) &&
           SetSecurityDescriptorControl(&descriptor, kListMarks, result.control) &&
           SetKernelObjectSecurity(handle_, DACL_SECURITY_INFORMATION, &descriptor);
  }

 private:
  char* name_;
  HANDLE handle_;
  bool owned_;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;  // read by name
  std::vector<unsigned char> security_;        // read through the handle
};

bool SameResult(const GrantMemo::Result& a, const GrantMemo::Result& b) {
  return a.control == b.control && a.list == b.list;
}

enum class Replayed { kNotKnown, kWritten, kNotWritten, kCameOutOtherwise };

// Writes what memo knows for an object of folder with the security just
// read, if it knows it.  The first write of each result is read back: one
// that came out otherwise makes the folder go by the whole grant from then
// on (this object first: its entry for Everyone is there already, and
// merging it again changes nothing).
Replayed Replay(const AccessListObject& object, const std::string& folder, GrantMemo& memo) {
  GrantMemo::Result known;
  bool checked = false;
  if (!memo.Find(folder, object.Security(), &known, &checked)) return Replayed::kNotKnown;
  if (!object.WriteRemembered(known)) return Replayed::kNotWritten;
  GrantMemo::Result written;
  if (checked || (object.ReadWritten(&written) && SameResult(written, known))) {
    if (!checked) memo.MarkChecked(folder, object.Security());
    memo.CountReplay();
    return Replayed::kWritten;
  }
  memo.Refuse(folder);
  return Replayed::kCameOutOtherwise;
}

// The grant as the system computes it; memo (when there is one and the
// object was opened) is asked first and told the result.
GrantResult Grant(const std::string& path, const char* group_name, GrantMemo* memo) {
  char name[kNameLimit + 1] = {};
  CopyObjectName(path, name);
  char trustee[257] = {};
  std::strncpy(trustee, group_name, sizeof trustee - 1);

  AccessListObject object(name);
  PACL current = nullptr;
  if (!object.Read(&current)) return kGrantNotRead;

  const std::string folder = memo != nullptr && object.HasHandle() ? FolderOf(name) : std::string();
  bool remember = !folder.empty();
  if (remember) {
    switch (Replay(object, folder, *memo)) {
      case Replayed::kNotKnown:
        break;
      case Replayed::kWritten:
        return kGrantWritten;
      case Replayed::kNotWritten:
        return kGrantNotWritten;
      case Replayed::kCameOutOtherwise:
        remember = false;
        if (!object.Read(&current)) return kGrantNotRead;
        break;
    }
  }

  EXPLICIT_ACCESS_A entry = {};
  BuildExplicitAccessWithNameA(&entry, trustee, FILE_ALL_ACCESS, GRANT_ACCESS, SUB_CONTAINERS_AND_OBJECTS_INHERIT);
  PACL merged = MergeEntry(entry, current);
  if (merged == nullptr) {
    // The group's name is localised on some systems ("Jeder", "Tout le
    // monde"), where the English one does not resolve; its SID never changes.
    SID_IDENTIFIER_AUTHORITY world_authority = SECURITY_WORLD_SID_AUTHORITY;
    SID world = {};
    InitializeSid(&world, &world_authority, 1);
    *GetSidSubAuthority(&world, 0) = SECURITY_WORLD_RID;
    BuildTrusteeWithSidA(&entry.Trustee, &world);
    merged = MergeEntry(entry, current);
  }
  if (merged == nullptr) return kGrantNotBuilt;

  const DWORD written = object.Write(merged);
  LocalFree(merged);
  if (written != ERROR_SUCCESS) return kGrantNotWritten;
  GrantMemo::Result result;
  if (remember && object.ReadWritten(&result)) memo->Keep(folder, object.Security(), std::move(result));
  return kGrantWritten;
}

}  // namespace

bool GrantMemo::Find(const std::string& folder, const std::vector<unsigned char>& before, Result* result,
                     bool* checked) {
  std::lock_guard lock(mutex_);
  for (const Entry& entry : entries_) {
    if (entry.folder != folder) continue;
    if (entry.refused) return false;
    if (entry.before != before) continue;
    *result = entry.result;
    *checked = entry.checked;
    return true;
  }
  return false;
}

void GrantMemo::Keep(const std::string& folder, std::vector<unsigned char> before, Result result) {
  std::lock_guard lock(mutex_);
  for (const Entry& entry : entries_) {
    if (entry.folder == folder && (entry.refused || entry.before == before)) return;
  }
  entries_.push_back(Entry{folder, std::move(before), std::move(result)});
}

void GrantMemo::MarkChecked(const std::string& folder, const std::vector<unsigned char>& before) {
  std::lock_guard lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.folder == folder && entry.before == before) entry.checked = true;
  }
}

void GrantMemo::Refuse(const std::string& folder) {
  std::lock_guard lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.folder == folder) entry.refused = true;
  }
}

std::size_t GrantMemo::Replays() const {
  std::lock_guard lock(mutex_);
  return replays_;
}

void GrantMemo::CountReplay() {
  std::lock_guard lock(mutex_);
  ++replays_;
}

bool GrantFromMemo(void* handle, const std::string& path, GrantMemo& memo, GrantResult* result) {
  char name[kNameLimit + 1] = {};
  CopyObjectName(path, name);
  const std::string folder = FolderOf(name);
  if (folder.empty()) return false;
  AccessListObject object(name, handle);
  PACL current = nullptr;
  if (!object.Read(&current)) return false;
  if (Replay(object, folder, memo) != Replayed::kWritten) return false;
  *result = kGrantWritten;
  return true;
}

GrantResult GrantEveryoneAccess(const std::string& path) { return Grant(path, "Everyone", nullptr); }

GrantResult GrantEveryoneAccess(const std::string& path, GrantMemo& memo) { return Grant(path, "Everyone", &memo); }

GrantResult GrantEveryoneAccess(const std::string& path, const char* group_name) {
  return Grant(path, group_name, nullptr);
}

}  // namespace deziza::script
