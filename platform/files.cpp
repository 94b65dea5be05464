// Large-file interfaces in this unit: 64-bit offsets in the 32-bit programs too.
#define _FILE_OFFSET_BITS 64

#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

std::vector<std::string> ListDirectory(const std::string& path) {
    std::vector<std::string> names;
    // An empty path lists the current directory.
    DIR* dir = opendir(path.empty() ? "." : path.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        // The name is copied into a string because the next readdir call may overwrite the entry.
        names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool FileStatus(const std::string& path, uint64_t* size, bool* is_directory, bool* is_regular) {
    struct stat st;
    // stat follows symbolic links, so a link reports its target; on failure the out-arguments keep
    // their old values.
    if (stat(path.c_str(), &st) != 0) return false;
    if (size) *size = static_cast<uint64_t>(st.st_size);
    if (is_directory) *is_directory = S_ISDIR(st.st_mode);
    if (is_regular) *is_regular = S_ISREG(st.st_mode);
    return true;
}

std::FILE* FileOpenRead(const std::string& path, bool* not_regular) {
    if (not_regular) *not_regular = false;
    // Non-blocking, so that a FIFO without a writer cannot hold the open; only regular files are read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    // The check runs on the open descriptor, not the path, so the file tested is the one later
    // read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (not_regular) *not_regular = true;
        close(fd);
        return nullptr;
    }
    // Only the open needed O_NONBLOCK; clearing that bit alone keeps the other status flags.
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose closes it, so it is closed here only
    // when fdopen fails.
    if (!file) close(fd);
    return file;
}

bool FileSize(std::FILE* file, uint64_t* size) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || st.st_size < 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool FileSeek(std::FILE* file, uint64_t offset) {
    // off_t is signed, so a larger offset would turn negative in the cast.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool FileReadAt(std::FILE* file, uint64_t offset, void* buffer, size_t length) {
    if (offset > uint64_t(INT64_MAX)) return false;
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    // With an item size of 1, fread counts bytes: 10 bytes left for a length of 16 gives 10 and
    // false, with the buffer partly overwritten.
    return std::fread(buffer, 1, length, file) == length;
}

bool FileReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }
