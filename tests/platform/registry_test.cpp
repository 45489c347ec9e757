/*
 * Runs the registry calls against a real settings file in a per-test user environment. Checks go
 * two ways: through the read calls, or by parsing or comparing the file's bytes, so that a write
 * is judged without the reader's help. Later tests fork children that write, get killed or hold
 * the lock, and some report over a pipe when they are ready. Whether a write waits for the lock
 * depends on earlier writes in the same process, so the lock tests begin with one that succeeds.
 */
#include "platform/registry.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <thread>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/text.h"
#include "platform/registry_file.h"
#include "support/recording_services.h"
#include "support/temp_environment.h"

namespace {
constexpr RegistryRoot Root = RegistryRoot::CurrentUser;

bool writeString(const std::string& name, const std::string& text) {
  return writeRegistryString(Root, SettingsKey, name, text.c_str(), text.size() + 1);
}

// Parses the raw bytes without decoding them first, so it suits stores kept as 8-bit text, not
// UTF-16 ones.
RegistryDocument storedDocument() { return parseRegistryText(readText(registryFilePath())); }

std::optional<uint32_t> storedDword(const RegistryDocument& document, const std::string& name) {
  auto value = findRegistryValue(document, SettingsKey, name);
  if (!value || value->type != RegistryValueType::Dword) return std::nullopt;
  return value->dword;
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened gives an empty list. "." and ".." are skipped by their length,
  // while longer hidden names stay in, so a leftover temporary file would show up.
  while (const dirent* entry = dir ? ::readdir(dir) : nullptr)
    if (entry->d_name[0] != '.' || std::strlen(entry->d_name) > 2) names.push_back(entry->d_name);
  if (dir) ::closedir(dir);
  return names;
}

class RegistryTest : public ::testing::Test {
protected:
  IsolatedUser user;
};
}  // namespace

TEST_F(RegistryTest, TheFolderFollowsTheEnvironment) {
  EXPECT_EQ(registryFolder(), user.settingsFolder);
  // Taking the variables away one by one uncovers the next choice: the program's own variable,
  // then XDG_CONFIG_HOME, then .config in the home folder. This works only because the path is
  // worked out again at each call.
  user.environment.set("PELORIN_GIF_CONFIG_DIR", std::nullopt);
  EXPECT_EQ(registryFolder(), user.config + "/PelorinGIF");
  user.environment.set("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(registryFilePath(), user.home + "/.config/PelorinGIF/registry.reg");
}

TEST_F(RegistryTest, AStringThatDoesNotFitTheBufferIsAbsent) {
  // Eight characters and the NUL fill the nine bytes exactly; the nine-character text below needs
  // ten and must fail rather than be cut short.
  ASSERT_TRUE(writeString("v", "12345678"));
  char buffer[9];
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_TRUE(readRegistryString(Root, SettingsKey, "v", buffer, 9));
  EXPECT_STREQ(buffer, "12345678");
  ASSERT_TRUE(writeString("v", "123456789"));
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_FALSE(readRegistryString(Root, SettingsKey, "v", buffer, 9));
  EXPECT_FALSE(readRegistryString(Root, SettingsKey, "absent", buffer, 9));
}

TEST_F(RegistryTest, ADwordReadLeavesTheDestinationAloneOnFailure) {
  uint32_t destination = 77;
  EXPECT_FALSE(readRegistryDword(Root, SettingsKey, "absent", &destination));
  ASSERT_TRUE(writeString("text", "5"));
  EXPECT_FALSE(readRegistryDword(Root, SettingsKey, "text", &destination));
  EXPECT_EQ(destination, 77u);
  ASSERT_TRUE(writeRegistryDword(Root, SettingsKey, "number", 0xDEADBEEF));
  EXPECT_TRUE(readRegistryDword(Root, SettingsKey, "number", &destination));
  EXPECT_EQ(destination, 0xDEADBEEFu);
}

TEST_F(RegistryTest, AStringReadTakesADwordAsItsStoredBytes) {
  // Stored low byte first this is 35 33 00 00, which reads as '5', '3' and a NUL.
  ASSERT_TRUE(writeRegistryDword(Root, SettingsKey, "number", 0x00003335));  // "53"
  char buffer[9] = {};
  ASSERT_TRUE(readRegistryString(Root, SettingsKey, "number", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "53");
  // "53" and its NUL would fit in three bytes, but the value's full four bytes count, so the read
  // fails.
  EXPECT_FALSE(readRegistryString(Root, SettingsKey, "number", buffer, 3));
}

TEST_F(RegistryTest, TheByteCountLimitsTheStoredText) {
  // Three bytes without a NUL: the stored text is "abc", and the read must add the terminator
  // itself, since the buffer starts uninitialised.
  ASSERT_TRUE(writeRegistryString(Root, SettingsKey, "v", "abcdef", 3));
  char buffer[16];
  ASSERT_TRUE(readRegistryString(Root, SettingsKey, "v", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "abc");
}

TEST_F(RegistryTest, ADamagedFileReadsAsAbsentValuesAndKeepsItsLines) {
  makeFolder(user.settingsFolder);
  // The first two bytes look like a UTF-16LE mark, but the rest is 8-bit text. The value "kept"
  // can be found only if the file is then taken as bytes. The length 10 carries the NUL into the
  // string.
  const std::string damaged = std::string("\xff\xfe\x00garbage", 10) +
                              "\n[HKEY_CURRENT_USER\\SOFTWARE\\PelorinGIF]\n"
                              "\"kept\"=dword:00000009\n\"broken\"=dword:\n";
  writeText(registryFilePath(), damaged);
  uint32_t value = 0;
  EXPECT_FALSE(readRegistryDword(Root, SettingsKey, "broken", &value));
  ASSERT_TRUE(writeRegistryDword(Root, SettingsKey, "added", 1));
  std::string after = readText(registryFilePath());
  EXPECT_EQ(after.substr(0, 10), damaged.substr(0, 10));
  EXPECT_NE(after.find("\"broken\"=dword:\n"), std::string::npos);
  EXPECT_TRUE(readRegistryDword(Root, SettingsKey, "kept", &value));
  EXPECT_EQ(value, 9u);
}

TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverReplaced) {
  // A folder where the file should be: it cannot be read as a file.
  makeFolder(registryFilePath());
  uint32_t value = 5;
  EXPECT_FALSE(readRegistryDword(Root, SettingsKey, "v", &value));
  // A write merges into what the file already holds, so a failed read has to stop it; starting
  // from an empty document would lose the other values.
  EXPECT_FALSE(writeRegistryDword(Root, SettingsKey, "v", 1));
  EXPECT_EQ(value, 5u);
}

// A pipe in the file's place is no store: reading and writing give up at
// once instead of waiting for a writer, and the pipe stays.
TEST_F(RegistryTest, APipeInTheFilesPlaceIsUnreadable) {
  makeFolder(user.settingsFolder);
  // No process opens the other end, so a plain blocking open for reading would hang the test here.
  ASSERT_EQ(::mkfifo(registryFilePath().c_str(), 0600), 0);
  uint32_t value = 5;
  char buffer[16] = {};
  EXPECT_FALSE(readRegistryDword(Root, SettingsKey, "v", &value));
  EXPECT_FALSE(readRegistryString(Root, SettingsKey, "v", buffer, sizeof buffer));
  EXPECT_FALSE(writeRegistryDword(Root, SettingsKey, "v", 1));
  EXPECT_EQ(value, 5u);
  struct stat info;
  ASSERT_EQ(::lstat(registryFilePath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(RegistryTest, AnUnwritableFolderFailsQuietly) {
  // A regular file stands where a parent folder is needed, so creating the folder fails for any
  // user, root included, which permission bits would not ensure.
  writeText(user.root / "file", "x");
  user.environment.set("PELORIN_GIF_CONFIG_DIR", user.root / "file/settings");
  EXPECT_FALSE(writeRegistryDword(Root, SettingsKey, "v", 1));
  uint32_t value = 3;
  EXPECT_FALSE(readRegistryDword(Root, SettingsKey, "v", &value));
}

// A writer killed at any point of a write leaves a file that parses and
// holds every value; its temporary file is removed by the next writer.
TEST_F(RegistryTest, AWriterKilledMidWriteLosesNothing) {
  const int Values = 30;
  for (int i = 0; i < Values; ++i)
    ASSERT_TRUE(writeRegistryDword(Root, SettingsKey, "value_" + std::to_string(i), i));
  // Round r yields 1000 * r times before the kill, from 0 up to 19000, which spreads the kills
  // over different points of a write.
  for (int round = 0; round < 20; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      // The child never leaves this loop, so it cannot go on to run the parent's remaining tests.
      // The text length moves between 200 and 249, so the file's size keeps changing.
      for (uint32_t n = 0;; ++n) {
        writeRegistryDword(Root, SettingsKey, "counter", n);
        writeRegistryString(Root, SettingsKey, "text", std::string(200 + n % 50, 'x').c_str(),
                            201 + n % 50);
        if (n == 3) (void)!::write(ready[1], "r", 1);
      }
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // Let it run into the middle of some later write.
    for (int spin = 0; spin < 1000 * round; ++spin) ::sched_yield();
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    RegistryDocument document = storedDocument();
    for (int i = 0; i < Values; ++i)
      ASSERT_EQ(storedDword(document, "value_" + std::to_string(i)), std::optional<uint32_t>(i))
          << "round " << round;
    // The counter's number is not checked: the last write may or may not have taken effect before
    // the kill.
    ASSERT_TRUE(storedDword(document, "counter"));
  }
  // This write is the one that has to clear away temporary files the killed children left.
  ASSERT_TRUE(writeRegistryDword(Root, SettingsKey, "after", 1));
  for (const std::string& name : folderEntries(user.settingsFolder))
    EXPECT_TRUE(name == "registry.reg" || name == "registry.reg.lock") << name;
}

// Two processes each writing their own values many times: every value of
// both is there at the end, with its last number.
TEST_F(RegistryTest, TwoWritersNeverLoseEachOthersValues) {
  const int Names = 8;
  const int Rounds = 40;
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      // The write stands left of &&, so it still runs after an earlier one has failed.
      bool ok = true;
      for (int round = 1; round <= Rounds; ++round)
        for (int i = 0; i < Names; ++i)
          ok = writeRegistryDword(Root, SettingsKey,
                                  "writer" + std::to_string(w) + "_" + std::to_string(i),
                                  round) && ok;
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t writer : writers) {
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // A writer that saved over a stale copy would leave the other's value missing or below 40; all
  // 16 must hold the last round.
  RegistryDocument document = storedDocument();
  for (int w = 0; w < 2; ++w)
    for (int i = 0; i < Names; ++i)
      EXPECT_EQ(storedDword(document, "writer" + std::to_string(w) + "_" + std::to_string(i)),
                std::optional<uint32_t>(Rounds));
}

namespace {
// `text` (ASCII and UTF-8) as UTF-16LE with its byte-order mark, as a
// registry editor exports it.
std::string utf16Export(const std::string& text) {
  std::string out = "\xFF\xFE";
  std::optional<std::string> encoded =
      encodeRegistryFile(text, RegistryFileForm{RegistryFileForm::Encoding::Utf16Le, false, false});
  return out + encoded.value_or("");
}
}  // namespace

// A settings file that is a link stays a link: the file it points to, in its
// own folder, gets the value, and keeps what it held.
TEST_F(RegistryTest, ALinkedFileIsWrittenThroughTheLink) {
  makeFolder(user.settingsFolder);
  makeFolder(user.root / "elsewhere");
  const std::string real = user.root / "elsewhere/settings.reg";
  writeText(real, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\PelorinGIF]\n"
                  "\"old\"=dword:00000007\n");
  // The target is relative and counts from the link's folder, so resolving it against the working
  // directory would miss the file.
  ASSERT_EQ(::symlink("../elsewhere/settings.reg", registryFilePath().c_str()), 0);
  ASSERT_TRUE(writeRegistryDword(Root, SettingsKey, "new", 3));
  struct stat info {};
  ASSERT_EQ(::lstat(registryFilePath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  RegistryDocument document = parseRegistryText(readText(real));
  EXPECT_EQ(storedDword(document, "old"), 7u);
  EXPECT_EQ(storedDword(document, "new"), 3u);
  uint32_t value = 0;
  EXPECT_TRUE(readRegistryDword(Root, SettingsKey, "new", &value));
  EXPECT_EQ(value, 3u);
  // Nothing was left beside either name.
  EXPECT_EQ(folderEntries(user.root / "elsewhere"), std::vector<std::string>{"settings.reg"});
}

// A registry export in UTF-16LE with a mark and CR LF lines is read as such,
// and a written value keeps the file in that form.
TEST_F(RegistryTest, AUtf16ExportIsReadAndWrittenInItsForm) {
  makeFolder(user.settingsFolder);
  writeText(registryFilePath(),
            utf16Export("Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_CURRENT_USER\\SOFTWARE\\PelorinGIF]\r\n"
                        "\"SaveFolder\"=\"/home/用户/动图\"\r\n\"Alert\"=dword:00000001\r\n"));
  char buffer[64] = {};
  ASSERT_TRUE(readRegistryString(Root, SettingsKey, "SaveFolder", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "/home/用户/动图");
  ASSERT_TRUE(writeRegistryDword(Root, SettingsKey, "Added", 0x2a));
  ASSERT_TRUE(writeString("Name", "新"));
  const std::string bytes = readText(registryFilePath());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const RegistryFileText file = decodeRegistryFile(bytes);
  EXPECT_EQ(file.form.encoding, RegistryFileForm::Encoding::Utf16Le);
  // Both new values follow the section's last line in the order written, and their lines end in CR
  // LF like the ones read.
  EXPECT_EQ(file.text,
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\PelorinGIF]\r\n"
            "\"SaveFolder\"=\"/home/用户/动图\"\r\n\"Alert\"=dword:00000001\r\n"
            "\"Added\"=dword:0000002a\r\n\"Name\"=\"新\"\r\n");
  uint32_t value = 0;
  EXPECT_TRUE(readRegistryDword(Root, SettingsKey, "Added", &value));
  EXPECT_EQ(value, 0x2au);
}

// A file over 4 MiB is read as empty and never rewritten, and the user is
// told so once, not at every read.
TEST_F(RegistryTest, AnOversizeFileIsKeptAndReportedOnce) {
  RecordingServices recorder;
  makeFolder(user.settingsFolder);
  // The value itself is well formed and near the start, so the failed reads come from the size
  // alone.
  const std::string big = "[HKEY_CURRENT_USER\\SOFTWARE\\PelorinGIF]\n\"v\"=dword:00000001\n" +
                          std::string(4 * 1024 * 1024 + 10, ';');
  writeText(registryFilePath(), big);
  uint32_t value = 9;
  EXPECT_FALSE(readRegistryDword(Root, SettingsKey, "v", &value));
  EXPECT_FALSE(readRegistryDword(Root, SettingsKey, "v", &value));
  EXPECT_FALSE(writeRegistryDword(Root, SettingsKey, "v", 2));
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(readText(registryFilePath()), big);
  const std::vector<std::string> notices = recorder.notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(registryFilePath()), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("4 MiB"), std::string::npos) << notices[0];
}

namespace {
// Another process that holds the store's lock until it is ended.
class LockHolder {
public:
  // Returns only once the child has the lock, which it reports over the pipe. The folder is made
  // first because O_CREAT creates just the file.
  LockHolder() {
    makeFolder(registryFolder());
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const int fd = ::open(registryLockPath().c_str(), O_RDWR | O_CREAT, 0600);
      // On failure the exit closes the last write end, so the parent's read returns 0 and the
      // expectation fails instead of hanging.
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      (void)!::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
  }
  ~LockHolder() { release(); }
  // Killing the child closes its descriptor and so drops the lock; waiting for its end means the
  // lock is free on return.
  void release() {
    // Makes a second release harmless, and it matters: kill with -1 signals every process it may,
    // and with 0 the whole process group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

StopFlag signalledStop{0};
void onTestSignal(int) { signalledStop.store(1); }
}  // namespace

// With the lock held elsewhere a write waits a bounded time, fails, and says
// so once; reading never waits; the next writes do not wait again until one
// gets the lock.
TEST_F(RegistryTest, AHeldLockCostsOneBoundedWaitAndIsSaidOnce) {
  RecordingServices services;
  // Getting the lock here also makes the next blocked write wait in full, whatever earlier tests
  // left behind.
  ASSERT_TRUE(writeRegistryDword(Root, SettingsKey, "before", 7));
  LockHolder holder;
  uint32_t value = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(readRegistryDword(Root, SettingsKey, "before", &value));
  EXPECT_EQ(value, 7u);
  EXPECT_LT(secondsSince(start), RegistryLockWaitMilliseconds / 1000.0);

  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(writeRegistryDword(Root, SettingsKey, "first", 1));
  const double waited = secondsSince(start);
  EXPECT_GE(waited, RegistryLockWaitMilliseconds / 1000.0);
  EXPECT_LT(waited, 60.0);
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(writeRegistryDword(Root, SettingsKey, "second", 2));
  // The wait was already spent on "first", so this one must fail in less than a single full wait.
  EXPECT_LT(secondsSince(start), RegistryLockWaitMilliseconds / 1000.0);
  ASSERT_EQ(services.messages().size(), 1u);
  EXPECT_EQ(services.messages()[0].text,
            format(RegistryLockBusyMessage, registryLockPath().c_str(), 3));
  EXPECT_EQ(services.messages()[0].title, "提示");

  holder.release();
  EXPECT_TRUE(writeRegistryDword(Root, SettingsKey, "third", 3));
  EXPECT_TRUE(readRegistryDword(Root, SettingsKey, "third", &value));
  EXPECT_EQ(value, 3u);
  // Held again later: waited for and said again.
  LockHolder again;
  EXPECT_FALSE(writeRegistryDword(Root, SettingsKey, "fourth", 4));
  EXPECT_EQ(services.messages().size(), 2u);
  again.release();
  EXPECT_TRUE(writeRegistryDword(Root, SettingsKey, "fourth", 4));
}

// A signal whose handler asks for a stop ends the wait at once, without the
// message about a busy file.
TEST_F(RegistryTest, ASignalEndsTheWaitForTheLock) {
  RecordingServices services;
  // A write that gets the lock: the next one waits in full.
  ASSERT_TRUE(writeRegistryDword(Root, SettingsKey, "v", 0));
  LockHolder holder;
  struct sigaction action {}, previous {};
  // sa_flags stays zero, without SA_RESTART, so a blocking call can return early with EINTR.
  action.sa_handler = onTestSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  // Cleared before it is registered; a flag still set would end the wait before any signal came.
  signalledStop.store(0);
  stopRegistryWaitsOn(&signalledStop);
  // The signal is aimed at this thread, the one that waits; sent to the whole process it could be
  // handled on the signaller thread instead.
  const pthread_t waiter = pthread_self();
  std::thread signaller([waiter] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pthread_kill(waiter, SIGUSR1);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(writeRegistryDword(Root, SettingsKey, "v", 1));
  const double waited = secondsSince(start);
  // Joined before the old handler is put back: a late SIGUSR1 under the default action would end
  // the process.
  signaller.join();
  // The flag is still 1, so leaving it registered would cut short the waits of later writes.
  stopRegistryWaitsOn(nullptr);
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_LT(waited, RegistryLockWaitMilliseconds / 1000.0);
  EXPECT_TRUE(services.messages().empty());
  holder.release();
  EXPECT_TRUE(writeRegistryDword(Root, SettingsKey, "v", 1));
}
