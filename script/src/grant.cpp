// The access grant for Everyone.
#include "script/grant.hpp"

#include <windows.h>

#include <aclapi.h>

#include <cstring>

namespace deziza::script {
namespace {

// The name buffer of the security calls: 260 bytes of name and a zero.
constexpr std::size_t kNameLimit = 260;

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

// The merged list, or null: SetEntriesInAclA with one entry.
PACL MergeEntry(EXPLICIT_ACCESS_A& entry, PACL current) {
  PACL merged = nullptr;
  if (SetEntriesInAclA(1, &entry, current, &merged) != ERROR_SUCCESS) {
    if (merged != nullptr) LocalFree(merged);
    return nullptr;
  }
  return merged;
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
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~AccessListObject() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  AccessListObject(const AccessListObject&) = delete;
  AccessListObject& operator=(const AccessListObject&) = delete;

  DWORD Read(PACL* list, PSECURITY_DESCRIPTOR* descriptor) const {
    if (handle_ != INVALID_HANDLE_VALUE)
      return GetSecurityInfo(handle_, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr,
                             descriptor);
    return GetNamedSecurityInfoA(name_, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr,
                                 descriptor);
  }
  DWORD Write(PACL list) const {
    if (handle_ != INVALID_HANDLE_VALUE)
      return SetSecurityInfo(handle_, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr);
    return SetNamedSecurityInfoA(name_, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr);
  }

 private:
  char* name_;
  HANDLE handle_;
};

}  // namespace

GrantResult GrantEveryoneAccess(const std::string& path) { return GrantEveryoneAccess(path, "Everyone"); }

GrantResult GrantEveryoneAccess(const std::string& path, const char* group_name) {
  char name[kNameLimit + 1] = {};
  CopyObjectName(path, name);
  char trustee[257] = {};
  std::strncpy(trustee, group_name, sizeof trustee - 1);

  const AccessListObject object(name);
  PACL current = nullptr;  // points into descriptor
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (object.Read(&current, &descriptor) != ERROR_SUCCESS) return kGrantNotRead;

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
  if (merged == nullptr) {
    LocalFree(descriptor);
    return kGrantNotBuilt;
  }

  const DWORD written = object.Write(merged);
  LocalFree(merged);
  LocalFree(descriptor);
  return written == ERROR_SUCCESS ? kGrantWritten : kGrantNotWritten;
}

}  // namespace deziza::script
