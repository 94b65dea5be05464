#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

std::vector<std::string> ListDirectory(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.empty() ? "." : path.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool FileStatus(const std::string& path, uint64_t* size, bool* is_directory) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (size) *size = static_cast<uint64_t>(st.st_size);
    if (is_directory) *is_directory = S_ISDIR(st.st_mode);
    return true;
}
