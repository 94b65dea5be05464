// Large-file interfaces in this unit: 64-bit offsets in the 32-bit programs too.
#define _FILE_OFFSET_BITS 64

#include "platform/platform.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

std::vector<std::string> ListDirectory(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.empty() ? "." : path.c_str());
    // A directory that cannot be opened gives the same empty list as one without entries.
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        names.push_back(entry->d_name);
    }
    closedir(dir);
    // readdir promises no order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Either output pointer may be null, and on failure neither output is written.
bool FileStatus(const std::string& path, uint64_t* size, bool* is_directory) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (size) *size = static_cast<uint64_t>(st.st_size);
    if (is_directory) *is_directory = S_ISDIR(st.st_mode);
    return true;
}

std::FILE* FileOpenRead(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

bool FileSeek(std::FILE* file, uint64_t offset) {
    // off_t is signed, so a larger offset would turn negative in the cast.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool FileReadAt(std::FILE* file, uint64_t offset, void* buffer, size_t length) {
    if (offset > uint64_t(INT64_MAX)) return false;
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    // A read cut short by the end of the file counts as failure, though the buffer may already
    // hold some bytes.
    return std::fread(buffer, 1, length, file) == length;
}

bool FileReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }
