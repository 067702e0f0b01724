// Signed packages under the real installer: the packages pack_signed made
// (unsigned, signed, signed twice, around an installer that was signed before
// packing) place the same files with the same texts;
// a security entry that lies about its table is a damaged package.
// This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "run_support.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::runtest {
namespace {

const std::string kOsLine = "OS:Windows Vista, 7 or Later\r\n";
const std::string& kDamaged = test::texts::kDamagedPackage;

std::string Package(const char* variant) { return std::string(DEZIZA_SIGNED_PACKAGES) + "/" + variant + ".exe"; }

TEST(SignedPackageTest, SignedPackagesInstallAsTheUnsignedOne) {
  SuiteFoldersGuard guard;
  drive::MakeFolders(kModernRoot);
  const std::string target = std::string(kModernRoot) + "\\SIGNED";
  for (const char* variant :
       {"unsigned", "signed", "nested", "resigned", "presigned", "presigned-signed", "concatenated"}) {
    SCOPED_TRACE(variant);
    RemoveTree(target);
    RunFolders f("deziza-signed-");
    auto installer = f.Launch(drive::CopyPackage(Package(variant), f.Start(), "atl24240415.exe"));
    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    EXPECT_EQ(installer->ControlText(kPanel), kOsLine + (test::texts::kFolderCreated + "C:/Voriv32/pgm/SIGNED\r\n") +
                                                  (test::texts::kFolderChanged + "C:/Voriv32/pgm/SIGNED\r\n") +
                                                  CompletedTail());
    EXPECT_EQ(ReadBytes(target + "\\署名.txt"), "signed payload\r\n");
    EXPECT_FALSE(Exists(f.Scratch())) << "the scratch folder stayed";
    EXPECT_FALSE(Exists(f.Tmp() + "temp.lzh"));
    EXPECT_TRUE(installer->Close());
  }
  RemoveTree(target);
}

TEST(SignedPackageTest, ALyingSecurityEntryIsADamagedPackage) {
  for (const char* variant :
       {"size-too-large", "size-too-small", "outside", "overlaps", "appended", "claims-trailer"}) {
    SCOPED_TRACE(variant);
    RunFolders f("deziza-signed-lie-");
    auto installer = f.Launch(drive::CopyPackage(Package(variant), f.Start(), "atl24240415.exe"));
    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    EXPECT_EQ(installer->ControlText(kPanel), kOsLine + kDamaged);
    EXPECT_FALSE(Exists(f.Tmp() + "temp.lzh")) << "bytes were carved from a damaged package";
    EXPECT_TRUE(IsWindowEnabled(installer->Control(IDOK)));
    EXPECT_TRUE(installer->Close());
  }
}

}  // namespace
}  // namespace deziza::runtest
