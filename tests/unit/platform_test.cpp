#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "../support/support.h"
#include "platform/platform.h"

namespace {
struct Shared {
    Event go;
    Event done;
    std::atomic<int> count{0};
};

unsigned Worker(void* arg) {
    Shared* shared = static_cast<Shared*>(arg);
    for (int i = 0; i < 3; i++) {
        EventWait(&shared->go);
        shared->count++;
        EventSet(&shared->done);
    }
    return 42;
}
}  // namespace

TEST(Platform, AutoResetEventKeepsASetBeforeTheWait) {
    Shared shared;
    EventCreate(&shared.go);
    EventCreate(&shared.done);
    EventSet(&shared.go);  // before the thread waits: must not be lost
    ThreadHandle thread;
    ASSERT_TRUE(ThreadStart(&thread, Worker, &shared));
    EventWait(&shared.done);
    EXPECT_EQ(shared.count, 1);
    // Two sets before one wait count once: the event is a latch, not a counter.
    EventSet(&shared.go);
    EventWait(&shared.done);
    EXPECT_EQ(shared.count, 2);
    EventSet(&shared.go);
    EXPECT_EQ(ThreadJoin(&thread), 42u);
    EXPECT_EQ(shared.count, 3);
    EventDestroy(&shared.go);
    EventDestroy(&shared.done);
}

// Entered twice by one thread, the lock stays held until the second leave: a waiting thread gets it only
// after that. The pauses give a faulty lock the chance to let the waiter in early.
TEST(Platform, LockIsReentrantLikeACriticalSection) {
    struct Shared {
        Lock lock;
        std::atomic<int> leaves{0};
        int seen = -1;
    } shared;
    LockInit(&shared.lock);
    LockEnter(&shared.lock);
    LockEnter(&shared.lock);
    ThreadHandle thread;
    ASSERT_TRUE(ThreadStart(
        &thread,
        [](void* arg) -> unsigned {
            Shared* s = static_cast<Shared*>(arg);
            LockEnter(&s->lock);
            s->seen = s->leaves;
            LockLeave(&s->lock);
            return 0;
        },
        &shared));
    SleepMillis(20);
    shared.leaves = 1;
    LockLeave(&shared.lock);
    SleepMillis(20);
    shared.leaves = 2;
    LockLeave(&shared.lock);
    ThreadJoin(&thread);
    EXPECT_EQ(shared.seen, 2);
    LockDestroy(&shared.lock);
}

// Threads that meet at the lock (the short spin and the sleeping wait alike) never both hold it.
TEST(Platform, LockExcludesContendingThreads) {
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 20000;
    struct Shared {
        Lock lock;
        long count = 0;
    } shared;
    LockInit(&shared.lock);
    ThreadHandle threads[THREADS];
    for (ThreadHandle& thread : threads)
        ASSERT_TRUE(ThreadStart(
            &thread,
            [](void* arg) -> unsigned {
                Shared* s = static_cast<Shared*>(arg);
                for (int i = 0; i < ROUNDS; i++) {
                    LockEnter(&s->lock);
                    LockEnter(&s->lock);  // re-entered while held, as the stop propagation does
                    const long seen = s->count;
                    LockLeave(&s->lock);
                    s->count = seen + 1;
                    LockLeave(&s->lock);
                }
                return 0;
            },
            &shared));
    for (ThreadHandle& thread : threads) ThreadJoin(&thread);
    EXPECT_EQ(shared.count, long(THREADS) * ROUNDS);
    LockDestroy(&shared.lock);
}

TEST(Platform, ClockIsMonotonicMicroseconds) {
    int64_t a = ClockMicros();
    SleepMillis(5);
    int64_t b = ClockMicros();
    EXPECT_GE(b - a, 4000);
    EXPECT_GE(ProcessCpuMicros(), 0);
    EXPECT_EQ(LocalTimeText().size(), 25u);  // 24 characters and the line feed
    EXPECT_GE(ProcessorCount(), 1);
}

TEST(Platform, DirectoryListingIsSortedAndFileStatusWorks) {
    const std::string dir = MakeTempDir();
    for (const char* name : {"c.txt", "a.txt", "b"}) {
        FILE* f = fopen((std::string(dir) + "/" + name).c_str(), "w");
        ASSERT_TRUE(f);
        fputs("12345", f);
        fclose(f);
    }
    std::vector<std::string> names = ListDirectory(dir);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b", "c.txt"}));
    uint64_t size = 0;
    bool is_dir = true;
    ASSERT_TRUE(FileStatus(dir + "/b", &size, &is_dir));
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(is_dir);
    ASSERT_TRUE(FileStatus(dir, &size, &is_dir));
    EXPECT_TRUE(is_dir);
    EXPECT_FALSE(FileStatus(dir + "/missing", &size, &is_dir));
    EXPECT_TRUE(ListDirectory(dir + "/missing").empty());
}

// A FIFO without a writer, a directory and a device are refused at once; a regular file opens with its size.
TEST(Platform, OnlyRegularFilesOpenForReading) {
    const std::string dir = MakeTempDir();
    const std::string file = dir + "/base";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("1234567", f);
    fclose(f);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    bool not_regular = true;
    std::FILE* opened = FileOpenRead(file, &not_regular);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(not_regular);
    uint64_t size = 0;
    ASSERT_TRUE(FileSize(opened, &size));
    EXPECT_EQ(size, 7u);
    char bytes[3] = {};
    EXPECT_TRUE(FileReadAt(opened, 4, bytes, 3));
    EXPECT_EQ(std::string(bytes, 3), "567");
    fclose(opened);
    for (const std::string& other : {dir + "/fifo", dir, std::string("/dev/zero")}) {
        not_regular = false;
        EXPECT_EQ(FileOpenRead(other, &not_regular), nullptr) << other;
        EXPECT_TRUE(not_regular) << other;
        bool is_regular = true;
        EXPECT_TRUE(FileStatus(other, nullptr, nullptr, &is_regular));
        EXPECT_FALSE(is_regular) << other;
    }
    not_regular = true;
    EXPECT_EQ(FileOpenRead(dir + "/missing", &not_regular), nullptr);
    EXPECT_FALSE(not_regular);
    std::filesystem::remove_all(dir);
}

TEST(Platform, AlignedMemoryAndLargePageFallback) {
    MemoryBlock block;
    ASSERT_TRUE(AlignedMap(&block, 4096, 1 << 20));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.base) % 4096, 0u);
    EXPECT_FALSE(block.large_pages);
    MemoryRelease(&block);
    EXPECT_EQ(block.base, nullptr);
    MemoryRelease(&block);  // an empty block is a no-op
    // Large pages may or may not be reserved on this machine; either way the block is sound.
    bool out_of_resources = false;
    if (LargePagesMap(&block, 2 << 20, &out_of_resources)) {
        EXPECT_TRUE(block.large_pages);
        static_cast<char*>(block.base)[0] = 1;
        MemoryRelease(&block);
    }
}

TEST(Platform, LineInputHandsOutWholeLinesOnly) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    LineInput* in = LineInputOpen(fds[0], 8);
    auto put = [&](const std::string& s) { ASSERT_EQ(write(fds[1], s.data(), s.size()), ssize_t(s.size())); };
    std::string text;

    // Half a line is no line: nothing waits and a read without wait returns at once.
    put("isre");
    EXPECT_FALSE(LineInputWaiting(in));
    EXPECT_EQ(LineInputNext(in, &text, 0), LineStatus::None);
    EXPECT_EQ(LineInputNext(in, &text, 5), LineStatus::None);
    put("ady\r\nstop\n");
    EXPECT_TRUE(LineInputWaiting(in));
    EXPECT_EQ(LineInputNext(in, &text, 0), LineStatus::Text);
    EXPECT_EQ(text, "isready");
    EXPECT_EQ(LineInputNext(in, &text, -1), LineStatus::Text);
    EXPECT_EQ(text, "stop");

    // Over the limit (8 here) a line is dropped whole, in one piece or several; the next one is intact.
    put("12345678\n123456789\n1234");
    put("56789abc\nok\n");
    const std::pair<LineStatus, std::string> expected[] = {
        {LineStatus::Text, "12345678"}, {LineStatus::TooLong, ""}, {LineStatus::TooLong, ""}, {LineStatus::Text, "ok"}};
    for (const auto& e : expected) {
        EXPECT_EQ(LineInputNext(in, &text, -1), e.first);
        EXPECT_EQ(text, e.second);
    }

    // The last line may lack its line feed; then the end is reported, and stays.
    put("last");
    close(fds[1]);
    EXPECT_EQ(LineInputNext(in, &text, -1), LineStatus::Text);
    EXPECT_EQ(text, "last");
    EXPECT_TRUE(LineInputWaiting(in));
    EXPECT_EQ(LineInputNext(in, &text, -1), LineStatus::End);
    EXPECT_EQ(LineInputNext(in, &text, 0), LineStatus::End);
    LineInputClose(in);
    close(fds[0]);
}
