// A file as the output, tried as someone who shares a directory with the
// person running it would: links planted by another user, descriptors and
// the terminal under other names, /dev reached around its name, and every
// way the last step can fail.
#include "hostlib/outputs/file_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "hostlib/core/stop_request.h"
#include "hostlib/outputs/descriptor_output.h"
#include "hostlib/outputs/output_target.h"
#include "tests/support/temp_dir.h"

namespace {

using vorl::host::Error;
using vorl::host::ErrorKind;
using vorl::host::kOutputBuffer;
using vorl::host::OutputRole;
using vorl::host::OutputSource;
using vorl::host::OutputTarget;
using vorl::host::PrinterOutput;
using vorl::test::TempDir;

// A spare user, for links and files that are not the runner's.
constexpr uid_t kOther = 65534;

// Used on error messages, so the tests pin the part that tells a person what happened and not the
// full wording.
bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A missing file reads as empty, the same as an empty one. Tests that must tell the two apart look
// at filesIn() instead.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The mode is set with chmod after the file is written, because the umask would take bits off the
// mode at creation. The stream is a temporary and is closed by then, so the bytes are in the file.
void writeFile(const std::string &path, const std::string &bytes, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

// Lists hidden names too, so a temporary file left behind under any name makes the comparison
// fail.
std::set<std::string> filesIn(const TempDir &dir) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Reports a failure but still returns null, as ASSERT cannot be used in a function that returns a
// value. The callers check the pointer before they use it.
std::unique_ptr<PrinterOutput> openFile(const std::string &path) {
    Error error;
    std::unique_ptr<PrinterOutput> output = vorl::host::openFileOutput(path, &error);
    EXPECT_NE(output, nullptr) << path << ": " << error.message;
    return output;
}

// True only if the output took all the bytes. They may still be in its buffer, so this does not
// show that they reached the file.
bool send(PrinterOutput &output, const std::string &bytes) {
    return output.write(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int32_t>(bytes.size())) ==
           static_cast<int32_t>(bytes.size());
}

// body run in a child process (as another user, with a limit, in a mount
// namespace): what it returns, or "child failed".
std::string inChild(const std::function<std::string()> &body) {
    // The pipe carries the result back, since a forked child has its own memory: variables it sets
    // and test failures it records are not seen by the parent. That is why the bodies return text
    // for the parent to check.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // The child leaves through _exit, which runs neither exit handlers nor the destructors of
        // objects copied from the parent. Otherwise the child would remove the temporary directory
        // the parent still needs.
        const std::string said = body();
        (void)!::write(pipeFds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[512];
    // Reads until the end of the pipe, which comes only once all writing ends are closed, so the
    // parent closes its own first. Reading before waitpid also lets a child finish that writes
    // more than the pipe can hold.
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal, or with another exit status, is reported as failed even if it had
    // already written something.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "child failed";
}

// Stop requests are state of the whole process. They are cleared before each test and again after
// it, which also happens when an ASSERT leaves the test early, so no other test starts out
// stopped.
class FileOutputs : public ::testing::Test {
protected:
    void SetUp() override { vorl::host::clearStopRequest(); }
    void TearDown() override { vorl::host::clearStopRequest(); }
};

TEST(FileOutput, ReplacesTheFileOnlyWhenBytesWereSent) {
    // The umask is fixed because the mode of a newly created file depends on it: with 022 a new
    // file is expected to get 0644, whatever the shell that runs the tests has set.
    const mode_t mask = ::umask(022);
    struct Case {
        const char *name;
        bool existed;
        size_t sent;
        std::set<std::string> left;  // the files in the directory after finish()
        const char *content;         // of job.prn
    };
    // What counts is whether bytes were sent. With none, an old file keeps its content, and a file
    // that opening created is removed again, so the directory ends up empty.
    const Case cases[] = {
        {"sent over an old file", true, 3, {"job.prn"}, "new"},
        {"sent to a new file", false, 3, {"job.prn"}, "new"},
        {"nothing sent over an old file", true, 0, {"job.prn"}, "old"},
        {"nothing sent to a file it created", false, 0, {}, nullptr},
    };
    for (const Case &c : cases) {
        const TempDir dir;
        if (c.existed) writeFile(dir / "job.prn", "old");
        const std::unique_ptr<PrinterOutput> output = openFile(dir / "job.prn");
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->role(), OutputRole::file);
        // Until finish() the old file is untouched.
        if (c.sent > 0) {
            EXPECT_TRUE(send(*output, "new"));
            EXPECT_TRUE(output->flush());
        }
        // For a new file this holds whether the name is missing or empty at this point; it only
        // shows that the job does not appear there early.
        EXPECT_EQ(readFile(dir / "job.prn"), c.existed ? "old" : "") << c.name;
        Error error;
        EXPECT_TRUE(output->finish(&error)) << c.name << ": " << error.message;
        // Compares the whole directory, so a working file left beside the result is noticed as
        // well.
        EXPECT_EQ(filesIn(dir), c.left) << c.name;
        if (c.content != nullptr) {
            EXPECT_EQ(readFile(dir / "job.prn"), c.content) << c.name;
        }
        struct stat info {};
        if (c.sent > 0 && ::stat((dir / "job.prn").c_str(), &info) == 0) {
            EXPECT_EQ(info.st_mode & 0777, 0644u) << c.name;
        }
    }
    ::umask(mask);
}

TEST_F(FileOutputs, AFileStoppedAtOnceKeepsTheOldOneAndLeavesWhatWasSentApart) {
    for (const bool existed : {true, false}) {
        vorl::host::clearStopRequest();
        const TempDir dir;
        if (existed) writeFile(dir / "job.prn", "old");
        const std::unique_ptr<PrinterOutput> output = openFile(dir / "job.prn");
        ASSERT_NE(output, nullptr);
        // Ten bytes more than one buffer. The full buffer of 65536 goes to the file while the ten
        // stay behind, although write() reports them all as taken.
        const std::vector<uint8_t> bytes(kOutputBuffer + 10, 'x');
        EXPECT_EQ(output->write(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
        // After two requests flush() gives up at once and the ten buffered bytes are not written.
        // The message and the kept file must therefore both speak of 65536 bytes, not 65546.
        vorl::host::requestStop();
        vorl::host::requestStop();
        EXPECT_FALSE(output->flush());
        EXPECT_TRUE(output->stoppedAtOnce());
        Error error;
        EXPECT_FALSE(output->finish(&error));
        EXPECT_EQ(error.kind, ErrorKind::printer);
        EXPECT_TRUE(contains(error.message, "65536 bytes reached the printer")) << error.message;
        // The slash binds tighter than the plus, so the path is joined first and then added to the
        // text.
        EXPECT_TRUE(contains(error.message, "kept in " + dir / "job.prn.partial")) << error.message;
        // A file this run created empty is not left behind as if it were the job.
        const std::set<std::string> left =
            existed ? std::set<std::string>{"job.prn", "job.prn.partial"} : std::set<std::string>{"job.prn.partial"};
        EXPECT_EQ(filesIn(dir), left);
        if (existed) {
            EXPECT_EQ(readFile(dir / "job.prn"), "old");
        }
        EXPECT_EQ(readFile(dir / "job.prn.partial"), std::string(kOutputBuffer, 'x'));
    }
}

// The file replaced keeps what made it the person's: its mode, its owner
// and group (as root), its other names; a link stays a link.
TEST(FileOutput, AReplacedFileKeepsItsModeOwnerAndNames) {
    const TempDir dir;
    const bool root = ::geteuid() == 0;
    // The modes differ from each other and from the usual 0644, so a file that simply got default
    // permissions would be caught.
    writeFile(dir / "private.prn", "old", 0600);
    writeFile(dir / "linked.prn", "old", 0640);
    // A hard link is a second name for the same file. If the job were put in place as a new file
    // under one name, the other would still show the old content, so this case needs the bytes to
    // go into the existing file.
    ASSERT_EQ(::link((dir / "linked.prn").c_str(), (dir / "other-name.prn").c_str()), 0);
    writeFile(dir / "target.prn", "old", 0604);
    ASSERT_EQ(::symlink("target.prn", (dir / "via-link.prn").c_str()), 0);
    writeFile(dir / "users.prn", "old", 0664);
    if (root) {
        // Only root may give a file away. Without root the case still runs and checks that the
        // runner's own owner and group stay.
        ASSERT_EQ(::chown((dir / "users.prn").c_str(), kOther, kOther), 0);
    }
    const struct {
        const char *named;
        const char *file;  // where the job is, with the mode and owner it keeps
        mode_t mode;
    } cases[] = {
        {"private.prn", "private.prn", 0600},
        {"linked.prn", "other-name.prn", 0640},
        {"via-link.prn", "target.prn", 0604},
        {"users.prn", "users.prn", 0664},
    };
    for (const auto &c : cases) {
        struct stat before {};
        // Looks up the owner and group before the output is opened, to compare with what is there
        // after finish().
        ASSERT_EQ(::stat((dir / c.file).c_str(), &before), 0);
        const std::unique_ptr<PrinterOutput> output = openFile(dir / c.named);
        ASSERT_NE(output, nullptr);
        EXPECT_TRUE(send(*output, "job"));
        Error error;
        EXPECT_TRUE(output->finish(&error)) << c.named << ": " << error.message;
        EXPECT_EQ(readFile(dir / c.named), "job") << c.named;
        // Reads the job through the second name too: the other hard link, or the file the symbolic
        // link points to.
        EXPECT_EQ(readFile(dir / c.file), "job") << c.named;
        struct stat after {};
        ASSERT_EQ(::stat((dir / c.file).c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.mode) << c.named;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.named;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.named;
    }
    struct stat link {};
    // lstat looks at the link itself. With stat the target would be examined, and a link that had
    // been replaced by a regular file would go unnoticed.
    ASSERT_EQ(::lstat((dir / "via-link.prn").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"private.prn", "linked.prn", "other-name.prn", "target.prn",
                                                   "via-link.prn", "users.prn"}));
}

// Another user plants a link where the person will write (a shared, sticky
// or world-writable directory such as /tmp): it is never followed, whether
// it is the file's name or a directory on the way, planted before the run
// or between its check and its opening.
TEST(FileOutput, AnotherUsersLinkInASharedDirectoryIsNeverFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user (lchown)";
    const TempDir dir;
    ASSERT_EQ(::mkdir((dir / "home").c_str(), 0700), 0);
    writeFile(dir / "home/notes.txt", "the victim's notes", 0600);
    // Both kinds of shared directory are tried, with and without the sticky bit. The mode is set
    // by chmod because the one given to mkdir is reduced by the umask.
    for (const mode_t shared : {01777, 0777}) {
        const std::string s = dir / (shared == 01777 ? "sticky" : "open");
        ASSERT_EQ(::mkdir(s.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(s.c_str(), shared), 0);
        // One link is the last part of the path and the other a directory on the way to it. Both
        // lead to the same private file, so a single read afterwards tells whether either was
        // followed.
        ASSERT_EQ(::symlink((dir / "home/notes.txt").c_str(), (s + "/job.prn").c_str()), 0);
        ASSERT_EQ(::symlink((dir / "home").c_str(), (s + "/docs").c_str()), 0);
        // lchown changes the owner of the link; chown would follow it and give away the private
        // file or directory instead.
        ASSERT_EQ(::lchown((s + "/job.prn").c_str(), kOther, kOther), 0);
        ASSERT_EQ(::lchown((s + "/docs").c_str(), kOther, kOther), 0);
        for (const std::string &path : {s + "/job.prn", s + "/docs/notes.txt"}) {
            Error error;
            EXPECT_FALSE(vorl::host::parseOutputValue(path, OutputSource::commandLine, &error)) << path;
            EXPECT_EQ(error.kind, ErrorKind::usage) << path;
            EXPECT_TRUE(contains(error.message, "symbolic link of another user (uid 65534)")) << error.message;
            EXPECT_TRUE(contains(error.message, "it is not followed")) << error.message;
            // Planted after the check: the opening refuses it as well.
            error = {};
            // Calls the opening directly, without relying on the refusal by parseOutputValue().
            // This stands for a link that appears only after that check has passed.
            EXPECT_EQ(vorl::host::openFileOutput(path, &error), nullptr) << path;
            EXPECT_TRUE(contains(error.message, "symbolic link of another user")) << error.message;
        }
    }
    EXPECT_EQ(readFile(dir / "home/notes.txt"), "the victim's notes");

    // The person's own link there, or the directory owner's, is followed.
    const std::string s = dir / "sticky";
    // Created by the running user and not given away, so here the owner of the link is the runner.
    // The job must end up in the file behind the link.
    ASSERT_EQ(::symlink((dir / "home/notes.txt").c_str(), (s + "/mine.prn").c_str()), 0);
    const std::unique_ptr<PrinterOutput> output = openFile(s + "/mine.prn");
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(send(*output, "job"));
    EXPECT_TRUE(output->finish(nullptr));
    EXPECT_EQ(readFile(dir / "home/notes.txt"), "job");
}

// The last step fails (here: another user's file in a sticky directory may
// be written but not replaced): the run fails, says where the bytes are,
// keeps them as FILE.partial and leaves the file as it was.
TEST(FileOutput, AFileThatCannotBePutInPlaceIsAFailedJobAndItsBytesAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user (setresuid)";
    const TempDir dir;
    // Lets the second user pass through the temporary directory; without this the output could
    // fail to open and the last step would not be reached.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "shared").c_str(), 01777), 0);
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
    // Writable for everyone, so opening succeeds. The sticky bit on the directory then keeps a
    // user who owns neither the file nor the directory from renaming over it or removing it.
    writeFile(dir / "shared/job.prn", "root's old job", 0666);
    const std::string said = inChild([&] {
        // The group goes first, because once the user ID of root is given up the process may no
        // longer change its group. All three IDs are set, so there is no way back, which is why
        // this runs in a child.
        if (::setresgid(kOther, kOther, kOther) != 0 || ::setresuid(kOther, kOther, kOther) != 0)
            return std::string("no setresuid");
        Error error;
        std::unique_ptr<PrinterOutput> output = vorl::host::openFileOutput(dir / "shared/job.prn", &error);
        if (!output) return "not opened: " + error.message;
        if (!send(*output, "the new job")) return std::string("not written");
        const bool finished = output->finish(&error);
        // The fields are the result, the bytes delivered, the name of the output and the message.
        // After the failure name() gives the .partial file, where the 11 bytes of "the new job"
        // now are.
        return std::string(finished ? "finished" : "failed") + "|" + std::to_string(output->delivered()) + "|" +
               output->name() + "|" + error.message;
    });
    EXPECT_TRUE(said.starts_with("failed|11|" + dir / "shared/job.prn.partial|")) << said;
    EXPECT_TRUE(contains(said, "cannot put " + dir / "shared/job.prn" + " in place: Operation not permitted")) << said;
    EXPECT_TRUE(contains(said, "the 11 bytes sent are kept in " + dir / "shared/job.prn.partial")) << said;
    EXPECT_EQ(readFile(dir / "shared/job.prn"), "root's old job");
    EXPECT_EQ(readFile(dir / "shared/job.prn.partial"), "the new job");
}

// The disk fills up, or the file may grow no more: the count of bytes
// given is what the kept file holds, not what was handed to it.
TEST(FileOutput, AFullDiskCountsWhatTheFileHolds) {
    // Larger than both limits used below, 100000 bytes and 128 KiB, so neither attempt can hold
    // the whole job.
    const std::vector<uint8_t> job(300000, 'j');
    const auto attempt = [&](const std::string &path) {
        Error error;
        std::unique_ptr<PrinterOutput> output = vorl::host::openFileOutput(path, &error);
        if (!output) return "not opened: " + error.message;
        // write() may accept bytes that only sit in the buffer, so the failure can come as late as
        // flush() or finish(). The attempt counts as failed only if neither the writing nor
        // finish() reports success.
        const bool written = output->write(job.data(), static_cast<int32_t>(job.size())) > 0 && output->flush();
        const bool finished = output->finish(&error);
        // Zeroed first, so that a missing .partial file gives a size of 0, which the checks below
        // do not accept.
        struct stat kept {};
        ::stat((path + ".partial").c_str(), &kept);
        return std::string(written || finished ? "went through" : "failed") + "|" +
               std::to_string(output->delivered()) + "|" + std::to_string(kept.st_size) + "|" + error.message;
    };
    const auto check = [](const std::string &said, const char *cause) {
        // Splits the line at each bar; the part after the last bar has no bar behind it and is
        // added after the loop.
        const std::vector<std::string> fields = [&] {
            std::vector<std::string> parts;
            size_t start = 0;
            for (size_t bar; (bar = said.find('|', start)) != std::string::npos; start = bar + 1) {
                parts.push_back(said.substr(start, bar - start));
            }
            parts.push_back(said.substr(start));
            return parts;
        }();
        // Texts such as "not opened: ..." or "no tmpfs: ..." come as a single field and stop here,
        // with the reason printed.
        ASSERT_EQ(fields.size(), 4u) << said;
        EXPECT_EQ(fields[0], "failed") << said;
        EXPECT_EQ(fields[1], fields[2]) << "counted vs kept: " << said;
        // Without this, an output that wrote nothing and counted nothing would pass the comparison
        // of the two numbers.
        EXPECT_NE(fields[1], "0") << said;
        EXPECT_TRUE(contains(fields[3], cause)) << said;
        EXPECT_TRUE(contains(fields[3], "the " + fields[1] + " bytes sent are kept in")) << said;
    };
    {
        const TempDir dir;
        check(inChild([&] {
                  ::signal(SIGXFSZ, SIG_IGN);
                  // Passing the file size limit raises SIGXFSZ, which would end the child. With
                  // the signal ignored, the write fails with EFBIG instead, which is the "File too
                  // large" expected here. The limit stays inside the child, and 100000 is no
                  // multiple of the 65536-byte buffer, so a count kept in whole buffers would not
                  // match the file.
                  const rlimit limit{100000, 100000};
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  return attempt(dir / "job.prn");
              }),
              "File too large");
    }
    // Skips only from here on; the size limit above needs no special rights and has already been
    // checked.
    if (::geteuid() != 0) GTEST_SKIP() << "a full disk needs root (a small tmpfs in a mount namespace)";
    const TempDir dir;
    check(inChild([&] {
              // The child gets a mount namespace of its own and makes all mounts in it private
              // before adding one. Otherwise the small tmpfs could spread to the rest of the
              // system. It goes away with the child.
              if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                  ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=128k") != 0) {
                  return std::string("no tmpfs: ") + std::strerror(errno);
              }
              return attempt(dir / "job.prn");
          }),
          "No space left on device");
}

// Nothing is created in /dev, however the path reaches it.
TEST(FileOutput, NothingIsCreatedInDevByAnyName) {
    const TempDir dir;
    ASSERT_EQ(::symlink("/dev", (dir / "devlink").c_str()), 0);
    // Three ways around the plain prefix: through the root link in /proc, through a symbolic link,
    // and through a ".." inside /dev. Comparing the start of the text would miss the first two.
    std::vector<std::string> paths = {"/proc/self/root/dev/vorl-lp9", dir / "devlink/vorl-lp9", "/dev/shm/../vorl-lp9"};
    for (const std::string &path : paths) {
        Error error;
        EXPECT_FALSE(vorl::host::parseOutputValue(path, OutputSource::commandLine, &error)) << path;
        EXPECT_TRUE(contains(error.message, "nothing is ever created under /dev")) << path << ": " << error.message;
        // Opening is tried even though parsing has refused, as it must not depend on the caller
        // having checked the path.
        EXPECT_EQ(vorl::host::openFileOutput(path, &error), nullptr) << path;
        EXPECT_TRUE(contains(error.message, "nothing is ever created under /dev")) << path << ": " << error.message;
    }
    EXPECT_FALSE(std::filesystem::exists("/dev/vorl-lp9"));
    if (::geteuid() != 0) GTEST_SKIP() << "a bind mount of /dev needs root";
    ASSERT_EQ(::mkdir((dir / "devbind").c_str(), 0755), 0);
    const std::string said = inChild([&] {
        // With a bind mount the directory has an ordinary name and no link to resolve, so the path
        // alone does not show that it is /dev. The mount is made in a private namespace and is
        // seen only by the child.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("/dev", (dir / "devbind").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string("no bind mount: ") + std::strerror(errno);
        }
        Error parsed;
        Error opened;
        // The opening is tried only if parsing refused. Both messages are returned, each from its
        // own error.
        const bool refused =
            !vorl::host::parseOutputValue(dir / "devbind/vorl-lp9", OutputSource::commandLine, &parsed) &&
            !vorl::host::openFileOutput(dir / "devbind/vorl-lp9", &opened);
        return std::string(refused ? "refused|" : "accepted|") + parsed.message + "|" + opened.message;
    });
    EXPECT_TRUE(said.starts_with("refused|")) << said;
    // Both the check and the opening say why.
    const std::string why = "nothing is ever created under /dev";
    // The first and the last occurrence differ only if the reason is there at least twice, once
    // from each step. If it were missing altogether, both searches would give npos and the check
    // would fail.
    EXPECT_NE(said.find(why), said.rfind(why)) << said;
    EXPECT_FALSE(std::filesystem::exists("/dev/vorl-lp9"));
}

TEST(DescriptorOutput, TheNamesOfAnOpenDescriptorAreThatDescriptor) {
    const TempDir dir;
    ASSERT_EQ(::symlink("/dev/stdout", (dir / "out").c_str()), 0);
    ASSERT_EQ(::symlink("/proc/self/fd", (dir / "fds").c_str()), 0);
    const std::string self = "/proc/" + std::to_string(::getpid());
    // The test does not open descriptor 7 itself; the answers come from the names. Links and "."
    // are resolved first, and the last part must be a number: the directory alone, "x7" and
    // entries of fdinfo name no descriptor.
    const struct {
        std::string path;
        std::optional<int> fd;
    } cases[] = {
        {"-", 1},
        {"/dev/stdout", 1},
        {"/dev/stderr", 2},
        {"/dev/fd/7", 7},
        {"/proc/self/fd/7", 7},
        {"/proc/thread-self/fd/7", 7},
        {self + "/fd/7", 7},
        {dir / "out", 1},
        {dir / "fds/7", 7},
        {"/dev/./fd/7", 7},
        {dir / "job.prn", std::nullopt},
        {"/dev/fd", std::nullopt},
        {"/dev/fd/x7", std::nullopt},
        {"/proc/self/fdinfo/7", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(vorl::host::namedDescriptor(c.path), c.fd) << c.path;
}

// /dev/stdout and /dev/fd/N are written as -o - is: appended where they
// were opened to append, from where they stand otherwise, never replaced.
TEST(DescriptorOutput, ANamedDescriptorIsWrittenNeverReplaced) {
    const TempDir dir;
    // Both ways of opening are expected to give the same file, since the position is moved to the
    // end below.
    for (const int flags : {O_WRONLY | O_APPEND, O_WRONLY}) {
        writeFile(dir / "log.prn", "header;");
        const int fd = ::open((dir / "log.prn").c_str(), flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // "header;" is 7 bytes. Without O_APPEND the descriptor starts at 0, and the first job
        // would overwrite the header.
        ASSERT_EQ(::lseek(fd, 0, SEEK_END), 7);
        // The two names are used one after the other on the same descriptor. The second job only
        // arrives if finishing and destroying the first output leaves the descriptor open, and it
        // goes after the first because the position is shared.
        for (const std::string &name : {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)}) {
            Error error;
            const std::optional<OutputTarget> target =
                vorl::host::parseOutputValue(name, OutputSource::commandLine, &error);
            ASSERT_TRUE(target) << error.message;
            EXPECT_EQ(target->kind, &vorl::host::standardOutputKind());
            // Either name is turned into the same /dev/fd form.
            EXPECT_EQ(target->path, "/dev/fd/" + std::to_string(fd));
            // Not descriptor 1: the pages stay where they are.
            EXPECT_FALSE(target->kind->writesStandardOutput(*target));
            // The role follows what the descriptor is open on, here a regular file, and not the
            // kind of target.
            EXPECT_EQ(vorl::host::plannedRole(*target), OutputRole::file);
            std::unique_ptr<PrinterOutput> output = vorl::host::openTarget(*target, {}, &error);
            ASSERT_NE(output, nullptr) << error.message;
            EXPECT_TRUE(send(*output, "job;"));
            EXPECT_TRUE(output->finish(&error)) << error.message;
        }
        EXPECT_EQ(readFile(dir / "log.prn"), "header;job;job;");
        ::close(fd);
    }
    for (const char *name : {"/dev/stderr", "/dev/stdin"}) {
        Error error;
        EXPECT_FALSE(vorl::host::parseOutputValue(name, OutputSource::commandLine, &error)) << name;
        EXPECT_TRUE(contains(error.message, "carry its pages and messages")) << error.message;
    }
}

// A terminal is never a printer, whatever names it: its device, or the
// descriptor it is open on.
TEST(DescriptorOutput, ATerminalByAnyNameIsRefused) {
    // A pseudo-terminal gives the test a terminal of its own, even where the tests run without
    // one. O_NOCTTY keeps it from becoming the controlling terminal of the process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    // The other side can be opened only after grantpt and unlockpt.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname may return a static buffer, so the name is copied into a string at once.
    const std::string terminal = ::ptsname(master);
    const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    for (const std::string &name : {terminal, "/dev/fd/" + std::to_string(slave)}) {
        Error error;
        const std::optional<OutputTarget> target =
            vorl::host::parseOutputValue(name, OutputSource::commandLine, &error);
        // The value itself is accepted. The refusal comes from openTarget(), which looks at what
        // is really behind the name.
        ASSERT_TRUE(target) << name << ": " << error.message;
        EXPECT_EQ(vorl::host::openTarget(*target, {}, &error), nullptr) << name;
        EXPECT_EQ(error.kind, ErrorKind::usage) << name;
        EXPECT_TRUE(contains(error.message, "is a terminal")) << error.message;
    }
    ::close(slave);
    ::close(master);
}

// The program's own files are never an output: by any name, and where the
// file is not there yet.
TEST(FileOutput, TheProgramsOwnFilesAreNeverAnOutput) {
    const TempDir dir;
    writeFile(dir / "history", "2008-03-15 ...\n");
    ASSERT_EQ(::symlink("history", (dir / "to-history").c_str()), 0);
    ASSERT_EQ(::link((dir / "history").c_str(), (dir / "history-too").c_str()), 0);
    // The history exists and the configuration does not, so the two need different comparisons.
    // The hard link can be matched only by the file it leads to, and "./config" only by its path,
    // as there is no file yet.
    const std::vector<vorl::host::OwnFile> own = {{"the maintenance history", dir / "history"},
                                                  {"the configuration", dir / "config"}};
    for (const std::string &path : {dir / "history", dir / "to-history", dir / "history-too", dir / "./config"}) {
        Error error;
        EXPECT_FALSE(vorl::host::checkNotOwnFile("the output", path, own, &error)) << path;
        EXPECT_EQ(error.kind, ErrorKind::usage);
        EXPECT_TRUE(contains(error.message, "one of the program's own files")) << error.message;
    }
    // An ordinary name in the same directory is accepted, so it is the file that counts and not
    // the directory.
    EXPECT_TRUE(vorl::host::checkNotOwnFile("the output", dir / "job.prn", own, nullptr));
    const int fd = ::open((dir / "history").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // A descriptor carries no path to compare, so here the open file itself has to be recognized.
    EXPECT_FALSE(vorl::host::checkNotOwnFile("the output", fd, own, nullptr));
    ::close(fd);
}

}  // namespace
