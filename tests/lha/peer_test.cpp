// deziza-lha against independent LHA programs (lhasa, 7-Zip, bsdtar, jlha)
// on generated trees, and its refusal of unsafe members.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace deziza::lha::test;

// Runs the command-line tool as a child process and checks its archives against other LHA
// programs, in both directions where jlha is present. Each test works in its own scratch folder,
// dir_: it writes input files, runs commands there through in() and run(), and compares snapshot()
// maps of the source tree and the extracted trees. Peers that are not installed are skipped, so a
// pass may cover fewer programs. The tool's path must hold after a change of folder, because the
// shell commands and peakKib both change into dir_ first.
const std::string kTool = DEZIZA_LHA_TOOL;

// Returns the exit code of the shell, or -1 if it did not exit normally, a value no expectation
// here accepts. The redirection is appended as text, so in a chain of commands it silences just
// the last one.
int run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have(const std::string& program) { return run("command -v " + program) == 0; }

// Prefers 7zz to 7z. The empty string means neither was found, and callers must test for it before
// building a command.
std::string sevenZip() {
    if (have("7zz")) return "7zz";
    if (have("7z")) return "7z";
    return "";
}

void writeFile(const fs::path& path, const Bytes& data) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a following command reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened gives the same empty result as an empty one, so callers check the
// exit code of the command that made it first.
Bytes readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Relative path -> contents of every file under root ("/" marks folders).
std::map<std::string, Bytes> snapshot(const fs::path& root) {
    // The sorted map makes two trees comparable whatever order the file system lists them in.
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        if (entry.is_directory()) {
            // The trailing slash keeps an empty folder apart from an empty file of the same name,
            // as both have no contents.
            files[relative + "/"] = {};
        } else {
            files[relative] = readFile(entry.path());
        }
    }
    return files;
}

class PeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of one
        // another's folders.
        dir_ = fs::temp_directory_path() / ("deziza-lha-peer-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so leftovers of an earlier run are cleared before the
        // folder is made.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // With && the command does not run in the wrong folder if the change of folder fails.
    std::string in(const std::string& command) const { return "cd '" + dir_.string() + "' && " + command; }

    // The generated tree: every kind of content the writer must handle.
    void makeTree() {
        const fs::path t = dir_ / "tree";
        writeFile(t / "text.txt", textBytes(200000, 1));
        writeFile(t / "random.bin", randomBytes(300000, 2));
        writeFile(t / "empty.dat", {});
        writeFile(t / "one.byte", bytesOf("Z"));
        writeFile(t / "runs.bin", Bytes(1 << 20, 0xAA));
        Bytes binary;
        // The product wraps modulo 2^32 from i = 65536 on, which is well defined for unsigned
        // numbers. For i = 100 the byte is 10000 >> 7 = 78.
        for (std::uint32_t i = 0; i < 200000; ++i) binary.push_back(static_cast<std::uint8_t>((i * i) >> 7));
        writeFile(t / "binary.bin", binary);
        Bytes big = textBytes(3 << 20, 3);
        const Bytes noise = randomBytes(400000, 4);
        // The noise goes in after the first 100,000 bytes, so text stands on both sides of it and
        // the symbol statistics change twice within one file.
        big.insert(big.begin() + 100000, noise.begin(), noise.end());
        writeFile(t / "deep" / "er" / "still" / "big.txt", big);  // several MiB, > 65,535 symbols
        writeFile(t / "deep" / "small.txt", bytesOf("nested\n"));
        // No file lies in this folder, so it can reappear after extraction only if the archive
        // holds a member for the folder itself.
        fs::create_directories(t / "empty-folder");
    }

    fs::path dir_;
};

// The tool's own test and extraction come first; a failure there stops the test before a peer is
// blamed for a bad archive.
TEST_F(PeerTest, OurArchivesPassEveryPeerAndExtractIdentically) {
    makeTree();
    ASSERT_EQ(run(in(kTool + " c out.lzh tree")), 0);
    ASSERT_EQ(run(in(kTool + " t out.lzh")), 0);
    const auto expected = snapshot(dir_ / "tree");

    ASSERT_EQ(run(in(kTool + " x out.lzh ours")), 0);
    EXPECT_EQ(snapshot(dir_ / "ours" / "tree"), expected);

    if (have("lhasa")) {
        EXPECT_EQ(run(in("lhasa t out.lzh")), 0);
        ASSERT_EQ(run(in("lhasa xw=lhasa-out out.lzh")), 0);
        EXPECT_EQ(snapshot(dir_ / "lhasa-out" / "tree"), expected);
    } else {
        std::cout << "lhasa not installed: skipped\n";
    }
    if (const std::string seven = sevenZip(); !seven.empty()) {
        EXPECT_EQ(run(in(seven + " t out.lzh")), 0);
        ASSERT_EQ(run(in(seven + " x -o7z-out out.lzh")), 0);
        EXPECT_EQ(snapshot(dir_ / "7z-out" / "tree"), expected);
    } else {
        std::cout << "7zz/7z not installed: skipped\n";
    }
    if (have("bsdtar")) {
        EXPECT_EQ(run(in("bsdtar -tf out.lzh")), 0);
        // bsdtar changes into the folder given with -C and does not create it.
        fs::create_directories(dir_ / "bsdtar-out");
        ASSERT_EQ(run(in("bsdtar -xf out.lzh -C bsdtar-out")), 0);
        EXPECT_EQ(snapshot(dir_ / "bsdtar-out" / "tree"), expected);
    } else {
        std::cout << "bsdtar not installed: skipped\n";
    }
}

// Every level writes standard -lh5- that every peer checks, and the bytes
// do not depend on the number of threads.
TEST_F(PeerTest, EveryLevelPassesEveryPeerWhateverTheThreads) {
    const fs::path t = dir_ / "levels";
    writeFile(t / "text.txt", textBytes(300000, 11));
    writeFile(t / "random.bin", randomBytes(100000, 12));
    writeFile(t / "runs.bin", Bytes(200000, 0x55));
    Bytes binary;
    // For i = 100 this is 700 ^ 3 = 703, of which the low byte, 191, is kept.
    for (int i = 0; i < 200000; ++i) binary.push_back(static_cast<std::uint8_t>((i * 7) ^ (i >> 5)));
    writeFile(t / "sub" / "binary.bin", binary);
    writeFile(t / "sub" / "empty.dat", {});
    // Several small files give two threads separate members to work on, so a result that depended
    // on which finishes first could show.
    for (int i = 0; i < 6; ++i) writeFile(t / "many" / ("f" + std::to_string(i)), textBytes(20000, 20 + i));
    const std::string seven = sevenZip();
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::string one = "l" + std::to_string(level) + ".lzh";
        const std::string two = "l" + std::to_string(level) + "-t2.lzh";
        ASSERT_EQ(run(in(kTool + " c -" + std::to_string(level) + " -T 1 " + one + " levels")), 0);
        // The thread count is given in its long form here and in its short form above, which
        // covers both spellings.
        ASSERT_EQ(run(in(kTool + " c -" + std::to_string(level) + " --threads=2 " + two + " levels")), 0);
        // Since the two archives must be equal, the peers below need to check just the first.
        EXPECT_EQ(readFile(dir_ / one), readFile(dir_ / two));
        EXPECT_EQ(run(in(kTool + " t " + one)), 0);
        for (const std::string& peer :
             {std::string("lhasa t "), seven + " t ", std::string("bsdtar -xOf "), std::string("jlha t ")}) {
            // The program name is the text before the first space. Without a 7-Zip the entry is "
            // t ", the name comes out empty and the peer is passed over.
            const std::string program = peer.substr(0, peer.find(' '));
            if (!program.empty() && have(program)) {
                // bsdtar has no test command, so -xOf unpacks to standard output, which run()
                // throws away; the data is still decoded.
                EXPECT_EQ(run(in(peer + one)), 0) << peer;
            }
        }
    }
    // No level but 1 to 9, and nothing written: "-0" and "-10" must not
    // become an archive named "-0".
    for (const char* bad : {"-1 -9 x.lzh", "-T 0 x.lzh", "-0 x.lzh", "-10 x.lzh", "-0", "-10", "-19 x.lzh"}) {
        // Exit code 2 is the usage error, apart from the 1 of a run that fails on its data. Two
        // levels at once and zero threads count as usage errors too.
        EXPECT_EQ(run(in(kTool + " c " + bad + " levels")), 2) << bad;
        EXPECT_FALSE(fs::exists(dir_ / "x.lzh")) << bad;
        EXPECT_FALSE(fs::exists(dir_ / "-0")) << bad;
    }
}

// Each method writes what it says in every member header and extracts
// identically through every peer; the larger windows pay off on a tree whose
// repeats lie farther apart than 8 KiB.
TEST_F(PeerTest, EveryMethodRoundTripsThroughEveryPeer) {
    const fs::path t = dir_ / "methods";
    const Bytes block = randomBytes(40000, 31);  // repeats 40,000 bytes apart: beyond -lh5-'s 8 KiB
    Bytes far;
    // Four copies make 160,000 bytes. The distance of 40,000 lies beyond the 32 KiB window of
    // -lh6- as well, but within the 64 KiB of -lh7-.
    for (int i = 0; i < 4; ++i) far.insert(far.end(), block.begin(), block.end());
    writeFile(t / "far.bin", far);
    writeFile(t / "text.txt", textBytes(300000, 32));
    writeFile(t / "sub" / "runs.bin", Bytes(100000, 0x33));
    writeFile(t / "sub" / "empty.dat", {});
    const auto expected = snapshot(t);
    const std::string seven = sevenZip();
    // clang-format off
    // far.bin's repeats are beyond the two smaller windows: stored (-lh0-), as
    // compressing it would not make it smaller.
    const struct {
        const char* option;
        const char* id;
        // text.txt and runs.bin make 2; with -lh7- far.bin joins them and makes 3. The empty file
        // does not count under any method.
        std::size_t compressed;  // members written with the method
    } methods[] = {{"--method lh5", "-lh5-", 2}, {"--method=lh6", "-lh6-", 2}, {"--method lh7", "-lh7-", 3},
                   {"--method -LH7-", "-lh7-", 3}, {"", "-lh7-", 3}};  // the default
    // clang-format on
    std::map<std::string, std::size_t> sizes;
    for (const auto& m : methods) {
        SCOPED_TRACE(std::string("option \"") + m.option + "\"");
        // Our tool and the peers all extract into the same folder, so it is emptied before each of
        // them; stale files could otherwise satisfy the comparison.
        fs::remove_all(dir_ / "out");
        fs::remove(dir_ / "m.lzh");
        ASSERT_EQ(run(in(kTool + " c " + m.option + " m.lzh methods")), 0);
        // Every compressed member carries the method.
        const Bytes archive = readFile(dir_ / "m.lzh");
        // A std::string can hold the archive's zero bytes, and its find() looks for the method id
        // in the raw bytes.
        const std::string text(archive.begin(), archive.end());
        std::size_t count = 0;
        for (std::size_t at = 0; (at = text.find(m.id, at)) != std::string::npos; ++at) ++count;
        EXPECT_EQ(count, m.compressed);
        // The last three rows share the key "-lh7-", so the later runs overwrite the earlier size.
        sizes[m.id] = archive.size();
        ASSERT_EQ(run(in(kTool + " x m.lzh out")), 0);
        EXPECT_EQ(snapshot(dir_ / "out" / "methods"), expected);
        const std::string peers[][2] = {{"lhasa", "lhasa xw=out m.lzh"},
                                        {seven, seven + " x -oout m.lzh"},
                                        {"bsdtar", "mkdir out && bsdtar -xf m.lzh -C out"},
                                        {"jlha", "jlha xq0w=out m.lzh"}};
        for (const auto& peer : peers) {
            // The name is tested for emptiness first, because have() needs a program to look for.
            if (peer[0].empty() || !have(peer[0])) {
                std::cout << (peer[0].empty() ? "7zz/7z" : peer[0]) << " not installed: skipped\n";
                continue;
            }
            SCOPED_TRACE(peer[0]);
            fs::remove_all(dir_ / "out");
            ASSERT_EQ(run(in(peer[1])), 0);
            EXPECT_EQ(snapshot(dir_ / "out" / "methods"), expected);
        }
    }
    // Only the 64 KiB window reaches far.bin's repeats.
    EXPECT_LT(sizes["-lh7-"], sizes["-lh5-"]);
    // -lh6- gains nothing on far.bin either: 40,000 is more than its 32,768 bytes of window.
    EXPECT_LT(sizes["-lh7-"], sizes["-lh6-"]);
    // A method the tools do not write is a usage error, and nothing is written.
    for (const char* bad : {"--method lh4 x.lzh", "--method lh8 x.lzh", "--method x.lzh", "--method= x.lzh"}) {
        // In "--method x.lzh" the archive name stands where the method belongs, and "--method="
        // gives an empty one; both must end as usage errors.
        EXPECT_EQ(run(in(kTool + " c " + bad + " methods")), 2) << bad;
        EXPECT_FALSE(fs::exists(dir_ / "x.lzh")) << bad;
    }
}

// Peak memory of a program run (its maximum resident set, KiB).
long peakKib(const fs::path& folder, const std::vector<std::string>& arguments) {
    // A direct fork, with no shell between, makes wait4 report the usage of the measured program
    // itself.
    const pid_t child = fork();
    if (child == 0) {
        // _exit leaves without flushing the output buffers copied from the parent, which would
        // otherwise print the test log twice.
        if (chdir(folder.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        // The pointers borrow from the caller's strings, which stay alive until execv replaces the
        // process. The cast is there for execv's signature; the text is not modified.
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        // Only standard output is silenced, so error messages of the program still reach the test
        // log.
        dup2(null, 1);
        // execv does not search PATH, so the first argument must be a path. It returns only on
        // failure, and 127 then reports that.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // Every failure, including a non-zero exit code, becomes -1, so a broken run cannot pass as
    // one that used little memory.
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

// A large file is streamed: the compressor's memory does not grow with it,
// also while a second thread compresses the files behind it.  (A memory
// bound, measured by the kernel; not a timing.)
TEST_F(PeerTest, LargeFileStaysWithinTheMemoryBound) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own shadow memory and delayed frees would count towards the peak.
    GTEST_SKIP() << "memory is not measurable under AddressSanitizer";
#else
    const fs::path t = dir_ / "large";
    fs::create_directories(t);
    {
        std::ofstream big(t / "big.bin", std::ios::binary);
        // Each round writes 64 + 16 KiB, and 1024 rounds make 80 MiB. Writing piece by piece keeps
        // the test itself from holding the whole file.
        for (std::uint32_t chunk = 0; chunk < 1024; ++chunk) {  // 80 MiB of text with noise in it
            const Bytes text = textBytes(64 * 1024, chunk);
            const Bytes noise = randomBytes(16 * 1024, chunk);
            big.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size()));
            big.write(reinterpret_cast<const char*>(noise.data()), static_cast<std::streamsize>(noise.size()));
        }
    }
    // Forty files of 300,000 bytes add about 11.4 MiB, work for the second thread while the big
    // file is compressed.
    for (int i = 0; i < 40; ++i) writeFile(t / ("small" + std::to_string(i)), randomBytes(300000, 100 + i));
    for (const char* level : {"-1", "-6", "-9"}) {
        SCOPED_TRACE(level);
        const long kib = peakKib(dir_, {kTool, "c", level, "-T", "2", std::string("large") + level + ".lzh", "large"});
        // Checked before the bound, because the -1 of a failed run would satisfy it.
        ASSERT_GT(kib, 0);
        // 32 MiB is well under the 80 MiB of the big file, so a compressor that loads it whole
        // cannot pass.
        EXPECT_LE(kib, 32 * 1024);
        std::cout << "deziza-lha c " << level << " -T 2, 92 MiB in 41 files: peak " << kib << " KiB\n";
        EXPECT_EQ(run(in(kTool + " t large" + level + ".lzh")), 0);
    }
#endif
}

TEST_F(PeerTest, JlhaArchivesDecodeIdentically) {
    if (!have("jlha")) GTEST_SKIP() << "jlha not installed";
    makeTree();
    const auto expected = snapshot(dir_ / "tree");
    // The opposite direction: jlha writes the archive and our tool must test and extract it.
    // Separate archive and output names keep the three runs apart.
    for (const std::string method : {"5", "6", "7"}) {
        SCOPED_TRACE(method);
        const std::string archive = "j" + method + ".lzh";
        ASSERT_EQ(run(in("jlha c2o" + method + "q " + archive + " tree")), 0);
        EXPECT_EQ(run(in(kTool + " t " + archive)), 0);
        ASSERT_EQ(run(in(kTool + " x " + archive + " out" + method)), 0);
        auto got = snapshot(dir_ / ("out" + method) / "tree");
        EXPECT_EQ(got, expected);
    }
}

TEST_F(PeerTest, JapaneseNamesAreCp932InsideAndRestoredOutside) {
    const std::string name = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE8\xA1\xA8.txt";  // ソフト表.txt in UTF-8
    writeFile(dir_ / "jp" / name, bytesOf("kana"));
    ASSERT_EQ(run(in(kTool + " c jp.lzh jp")), 0);
    const auto members = readAll(readFile(dir_ / "jp.lzh"));
    // One member for the folder and one for the file, which comes second.
    ASSERT_EQ(members.size(), 2u);
    // Four characters take twelve bytes in UTF-8 and eight in CP932. The first and the last end in
    // 0x5C, the code of the backslash, and must not be split there.
    EXPECT_EQ(members[1].header.name, "\x83\x5C\x83\x74\x83\x67\x95\x5C.txt");
    ASSERT_EQ(run(in(kTool + " x jp.lzh out")), 0);
    EXPECT_EQ(readFile(dir_ / "out" / "jp" / name), bytesOf("kana"));
}

TEST_F(PeerTest, NameCp932CannotHoldIsAClearError) {
    writeFile(dir_ / "e" / "smile-\xF0\x9F\x98\x80.txt", bytesOf("x"));
    // run() is not used, because its redirection would follow "> rc.txt" and, as the last one,
    // leave that file empty. The semicolon lets echo record the exit code even when the tool
    // fails.
    const std::string command = in(kTool + " c e.lzh e 2>err.txt; echo $? > rc.txt");
    std::system(command.c_str());
    EXPECT_EQ(readFile(dir_ / "rc.txt"), bytesOf("1\n"));
    const Bytes err = readFile(dir_ / "err.txt");
    EXPECT_NE(std::string(err.begin(), err.end()).find("CP932"), std::string::npos);
    // The failed run must not leave a partial archive behind.
    EXPECT_FALSE(fs::exists(dir_ / "e.lzh"));
}

TEST_F(PeerTest, ModificationTimesSurviveTheRoundTrip) {
    writeFile(dir_ / "m" / "f.txt", bytesOf("time"));
    // A whole number of seconds, so a time stored in seconds loses nothing and the result can be
    // compared exactly.
    const auto stamp = fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1500000000)));
    fs::last_write_time(dir_ / "m" / "f.txt", stamp);
    ASSERT_EQ(run(in(kTool + " c m.lzh m")), 0);
    ASSERT_EQ(run(in(kTool + " x m.lzh out")), 0);
    EXPECT_EQ(fs::last_write_time(dir_ / "out" / "m" / "f.txt"), stamp);
}

TEST_F(PeerTest, ExtractRefusesEveryEscape) {
    auto member = [](std::string name, std::string folder = "", std::string method = "-lh0-", std::uint16_t mode = 0) {
        // The name is copied here and moved two lines below; the order matters, as a moved-from
        // string no longer holds the name. The same goes for folder, which is tested for emptiness
        // before it is moved.
        RawMember m = method == "-lh0-" ? storedMember(name, "bad") : RawMember{};
        m.method = method;
        m.name = std::move(name);
        m.withFolder = !folder.empty();
        m.folder = std::move(folder);
        m.unixMode = mode;
        return rawLevel2(m);
    };
    // In a folder header 0xFF is the separator, so "..\xFF" means "../" and "a\xFF\xFF" holds an
    // empty component. Eight of the nine members must be refused; the one with the leading slash
    // is kept below the target.
    const std::vector<Bytes> escapes = {
        member("../escaped.txt"),          member("escaped.txt", std::string("..\xFF")),
        member("/tmp/deziza-escaped.txt"), member("escaped.txt", std::string("a\xFF\xFF")),
        member("C:escaped.txt"),           member("CON"),
        member("link|/etc", "", "-lhd-"),  member("modelink", "", "-lh0-", 0120777),
        member("..\\escaped.txt"),
    };
    Bytes archive;
    for (const Bytes& m : escapes) archive.insert(archive.end(), m.begin(), m.end());
    // A harmless member at the end shows that extraction goes on after refusals.
    const Bytes good = rawLevel2(storedMember("fine.txt", "ok"));
    archive.insert(archive.end(), good.begin(), good.end());
    // A zero byte where the next header would start ends the archive.
    archive.push_back(0);
    writeFile(dir_ / "evil.lzh", archive);

    // Extracting two levels down means that "../escaped.txt" would land in target, still inside
    // the scratch folder where the checks can see it. The exit code is 1 although some members
    // were extracted.
    EXPECT_EQ(run(in(kTool + " x evil.lzh target/inner")), 1);
    // A leading separator is dropped (as lhasa and tar do): that member lands
    // below the target folder, never at the root.
    EXPECT_EQ(snapshot(dir_ / "target"),
              (std::map<std::string, Bytes>{{"inner/", {}},
                                            {"inner/fine.txt", bytesOf("ok")},
                                            {"inner/tmp/", {}},
                                            {"inner/tmp/deziza-escaped.txt", bytesOf("bad")}}));
    EXPECT_FALSE(fs::exists("/tmp/deziza-escaped.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "target" / "escaped.txt"));
}

TEST_F(PeerTest, ExitCodes) {
    writeFile(dir_ / "a.txt", textBytes(5000, 1));
    ASSERT_EQ(run(in(kTool + " c a.lzh a.txt")), 0);
    EXPECT_EQ(run(in(kTool + " l a.lzh")), 0);
    EXPECT_EQ(run(in(kTool + " t a.lzh")), 0);
    Bytes damaged = readFile(dir_ / "a.lzh");
    // XOR with a non-zero value is certain to change the byte, whatever it was.
    damaged[damaged.size() / 2] ^= 0x55;
    writeFile(dir_ / "bad.lzh", damaged);
    EXPECT_EQ(run(in(kTool + " t bad.lzh")), 1);
    // No command, an unknown command and a missing archive name are all usage errors, code 2,
    // unlike the damaged archive above with 1.
    EXPECT_EQ(run(in(kTool)), 2);
    EXPECT_EQ(run(in(kTool + " q a.lzh")), 2);
    EXPECT_EQ(run(in(kTool + " t")), 2);
    EXPECT_EQ(run(in(kTool + " c new.lzh missing-file")), 1);  // a missing input, as the other tools say it
}

}  // namespace
