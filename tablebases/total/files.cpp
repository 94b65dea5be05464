// Total-base files: index files, BLOCK.INDEX, the directory scan and deregistration.
#include <cstring>
#include <new>
#include <string>

#include "tablebases/file_reader.h"
#include "tablebases/messages.h"
#include "tablebases/total/total.h"

const char* const total_subdirectories[TOTAL_SUBDIRECTORIES] = {"3",  "4",  "5", "6",    "51",
                                                                "42", "33", "Z", "345Z", "6Z"};
u8 total_data_lower_case[TB_REGISTRY_SIZE];
// Set by MarkDamaged; from then on TotalCacheGetByte returns 0 for the base without reading its
// file.
std::atomic<u8> total_base_damaged[TB_REGISTRY_SIZE];

namespace {

constexpr u8 INDEX_WATERMARK[4] = {0xCA, 0x7F, 0x0B, 0xAA};
constexpr u8 BLOCK_INDEX_WATERMARK[4] = {0xEE, 0x63, 0x70, 0x41};
constexpr int INDEX_HEADER_BYTES = 16;
constexpr int RECORD_HEADER_BYTES = 16;
constexpr int PREFIX_LENGTH = 6;  // "iCOMP."
constexpr int MAX_WRAPS = 8;
// Spellings of a directory's block index, tried in this order.
constexpr const char* BLOCK_INDEX_NAMES[] = {"BLOCK.INDEX", "block.index"};

u32 U32At(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | u32(p[3]) << 24; }

void SkippedNotRegular(const std::string& path) {
    TbSend("Total base skipped, not a regular file: %s\n", path.c_str());
}
void SkippedTooLong(const std::string& path) {
    TbSend("Total base skipped, name or path too long: %s\n", path.c_str());
}

// The directory and "/" fit a record's field.
bool DirectoryFits(const char* directory) {
    return strnlen(directory, sizeof TotalBase::directory) + 2 <= sizeof TotalBase::directory;
}

// Reads count words into a new table; null when the file holds fewer or the memory cannot be had.
u32* ReadWords(TbFileReader* r, u32 count) {
    if (u64(count) * 4 > r->left || u64(count) * 4 > SIZE_MAX) return nullptr;
    u32* words = new (std::nothrow) u32[count ? count : 1];
    if (words && !r->Words(words, count)) {
        delete[] words;
        return nullptr;
    }
    return words;
}

// Opens a file with a reader bounded by its size; a path that is there but is no regular file gets its
// line. False when the file cannot be read.
bool OpenReader(const std::string& path, TbFileReader* r, bool* not_regular) {
    std::FILE* file = FileOpenRead(path, not_regular);
    if (!file) {
        if (*not_regular) SkippedNotRegular(path);
        return false;
    }
    *r = TbReaderAt(file, 0);
    if (r->failed) std::fclose(file);
    return !r->failed;
}

// The compact, at most four-letter name of a file or record name; false when it cannot be one, with
// *too_long set when the text is longer than a name buffer holds.
bool IndexName(const char* text, char* name, bool* too_long = nullptr) {
    if (strnlen(text, TB_NAME_BYTES) >= size_t(TB_NAME_BYTES)) {
        if (too_long) *too_long = true;
        return false;
    }
    std::memset(name, 0, TB_NAME_BYTES);
    std::strcpy(name, text);
    if (name[0] == 'K' || name[0] == 'k') NameDropKings(name);
    for (int i = 0; i < TB_SLOTS; i++)
        if (name[i] == '0') name[i] = 0;
    name[TB_SLOTS] = 0;
    return name[0] != 0;
}

enum class DataFile { Found, Missing, NotRegular };

// The data file of a base: the with-kings form, then the compact form, each as "COMP." and "comp.";
// the first spelling that is there is the data file, and it must be a regular file. Fills the found
// form; *path is the found path, else the last one tried.
DataFile FindDataFile(const char* compact, const char* directory, char* form, u8* lower_case, std::string* path) {
    char forms[2][TB_NAME_BYTES];
    NameToFileForm(compact, forms[0]);
    std::memcpy(forms[1], compact, TB_NAME_BYTES);
    for (const char* f : forms)
        for (int lower = 0; lower < 2; lower++) {
            *path = std::string(directory) + (lower ? "/comp." : "/COMP.") + f;
            if (FileExists(path->c_str()) != 0) continue;
            bool is_regular = false;
            if (!FileStatus(*path, nullptr, nullptr, &is_regular) || !is_regular) return DataFile::NotRegular;
            std::memcpy(form, f, TB_NAME_BYTES);
            *lower_case = u8(lower);
            return DataFile::Found;
        }
    return DataFile::Missing;
}

// Finds the data file and prints the line of a missing or unusable one.
bool DataFileOf(const char* compact, const char* directory, char* form, u8* lower_case, std::string* path) {
    switch (FindDataFile(compact, directory, form, lower_case, path)) {
    case DataFile::Found: return true;
    case DataFile::NotRegular: SkippedNotRegular(*path); return false;
    default: TbSend("STAT failed %s\n", path->c_str()); return false;
    }
}

// Offsets hold only the low 32 bits of a file position, so an offset smaller than the one before
// it marks another 4 GB passed. With offsets 4294960000 and then 5000 at d, TruePosition adds 4 GB
// from d on. Unused points stay -1, which it skips.
void SetWrapPoints(TotalBase* base) {
    for (i32& w : base->wrap_points) w = -1;
    int found = 0;
    for (u32 d = 1; d < base->block_count && found < MAX_WRAPS; d++)
        if (base->block_offsets[d] < base->block_offsets[d - 1]) base->wrap_points[found++] = i32(d);
}

// Hands a read offset table to a registered base.
void FillOffsets(TotalBase* base, const char* form, u8 lower_case, u32 size_word, u32* offsets, u32 count) {
    std::memset(base->name, 0, sizeof base->name);
    std::memcpy(base->name, form, TB_NAME_BYTES);
    base->file = nullptr;
    base->block_size = size_word & TOTAL_SIZE_MASK;
    base->block_offsets = offsets;
    base->block_count = count;
    SetWrapPoints(base);
    total_index_words += count;
    total_data_lower_case[base->index] = lower_case;
    total_base_damaged[base->index] = 0;
}

// Frees the table and closes the file but leaves block_count and total_index_words alone; the
// caller corrects the total.
void ReleaseBase(TotalBase* base) {
    delete[] base->block_offsets;
    base->block_offsets = nullptr;
    if (base->file) std::fclose(base->file);
    base->file = nullptr;
}

}  // namespace

int FileExists(const char* path) { return FileReadable(path) ? 0 : -1; }

void TotalReport() {
    // Offsets take 4 bytes each, so 2^18 of them make one MB: 524288 words show as 2mb.
    TbSend("info string Now %d KaltoTotalBases with %dmb for indexing\n", total_count, int(total_index_words >> 18));
}

bool TotalLoadIndexFile(const char* entry_name, const char* directory, const char* prefix) {
    // The index file under the prefix its directory entry has.
    const std::string entry_path = std::string(directory) + "/" + prefix + entry_name;
    char name[TB_NAME_BYTES];
    bool too_long = false;
    if (!IndexName(entry_name, name, &too_long)) {
        if (too_long) SkippedTooLong(entry_path);
        return false;
    }
    if (TotalFindByName(name) >= 0) return false;
    if (!DirectoryFits(directory)) {
        SkippedTooLong(entry_path);
        return false;
    }

    char form[TB_NAME_BYTES];
    u8 lower_case = 0;
    std::string path;
    if (!DataFileOf(name, directory, form, &lower_case, &path)) return false;
    path = std::string(directory) + "/" + prefix + form;
    bool not_regular = false;
    TbFileReader r{};
    if (!OpenReader(path, &r, &not_regular)) {
        if (!not_regular) TbSend("FOPEN failed %s\n", path.c_str());
        return false;
    }
    // The header, then exactly the offsets its count asks for: a longer file is read no further.
    u8 header[INDEX_HEADER_BYTES];
    if (!r.Bytes(header, 4) || std::memcmp(header, INDEX_WATERMARK, 4) != 0) {
        std::fclose(r.file);
        TbSend("iCOMP bytes failed %s\n", path.c_str());
        return false;
    }
    u32* offsets = nullptr;
    u32 count = 0;
    if (r.Bytes(header + 4, INDEX_HEADER_BYTES - 4)) {
        count = U32At(&header[12]);
        offsets = ReadWords(&r, count);
    }
    std::fclose(r.file);
    if (!offsets) {
        TbSend("iCOMP read failed %s\n", path.c_str());
        return false;
    }
    if (total_count >= TB_REGISTRY_SIZE) {
        delete[] offsets;
        return false;
    }
    TotalBase* base = &total_registry[total_count];
    if (!TotalRegisterEntry(base, name, directory)) {
        delete[] offsets;
        return false;
    }
    FillOffsets(base, form, lower_case, U32At(&header[4]), offsets, count);
    return true;
}

void TotalConsiderFile(const char* entry, const char* directory) {
    if (std::strncmp(entry, "iCOMP.", PREFIX_LENGTH) && std::strncmp(entry, "icomp.", PREFIX_LENGTH)) return;
    // The prefix is passed on as spelled in the directory, so the index file also opens where file
    // names are case-sensitive.
    const std::string prefix(entry, PREFIX_LENGTH);
    TotalLoadIndexFile(entry + PREFIX_LENGTH, directory, prefix.c_str());
}

void TotalReadBlockIndex(const char* directory, std::FILE* file) {
    TbFileReader r = TbReaderAt(file, 0);
    if (r.failed) {
        TbSend("BlockIndex read failure!\n");
        return;
    }
    while (r.left > 0) {
        u8 header[RECORD_HEADER_BYTES];
        if (!r.Bytes(header, 4) || std::memcmp(header, BLOCK_INDEX_WATERMARK, 4) != 0) {
            TbSend("BlockIndex mask failure!\n");
            return;
        }
        // The whole record must be there before anything is registered or refilled.
        u32* offsets = nullptr;
        u32 count = 0;
        if (r.Bytes(header + 4, RECORD_HEADER_BYTES - 4)) {
            count = U32At(&header[12]);
            offsets = ReadWords(&r, count);
        }
        if (!offsets) {
            TbSend("BlockIndex read failure!\n");
            return;
        }
        char record_name[TB_NAME_BYTES] = {};
        std::memcpy(record_name, &header[4], 4);
        const u32 size_word = U32At(&header[8]);

        char name[TB_NAME_BYTES];
        if (!IndexName(record_name, name)) {
            delete[] offsets;
            continue;
        }
        const int present = TotalFindByName(name);
        if (present >= 0) TbSend("Notably loaded %s\n", total_registry[present].name);
        char form[TB_NAME_BYTES];
        u8 lower_case = 0;
        std::string path;
        if (!DataFileOf(name, directory, form, &lower_case, &path)) {
            delete[] offsets;
            continue;
        }
        if (!DirectoryFits(directory)) {
            SkippedTooLong(path);
            delete[] offsets;
            continue;
        }
        TotalBase* base;
        if (present < 0) {
            base = total_count < TB_REGISTRY_SIZE ? &total_registry[total_count] : nullptr;
            if (!base || !TotalRegisterEntry(base, name, directory)) {
                delete[] offsets;
                continue;
            }
        } else {
            // Refilled in its own entry: the new table replaces the old one in the totals too.
            base = &total_registry[present];
            const size_t length = std::strlen(directory);
            total_index_words -= base->block_count;
            ReleaseBase(base);
            std::memcpy(base->directory, directory, length);
            base->directory[length] = '/';
            base->directory[length + 1] = 0;
        }
        FillOffsets(base, form, lower_case, size_word, offsets, count);
    }
    TotalReport();
}

bool TotalUseBlockIndex(const char* directory) {
    // The first spelling that is there stands for the directory; one that is no regular file is passed
    // over with its line, and the directory is then listed.
    for (const char* spelling : BLOCK_INDEX_NAMES) {
        const std::string path = std::string(directory) + "/" + spelling;
        bool not_regular = false;
        std::FILE* file = FileOpenRead(path, &not_regular);
        if (!file) {
            if (!not_regular) continue;
            SkippedNotRegular(path);
            return false;
        }
        TbSend("Using BLOCK.INDEX for %s\n", directory);
        TotalReadBlockIndex(directory, file);
        std::fclose(file);
        return true;
    }
    return false;
}

void TotalScanDirectory(const char* directory) {
    if (TotalUseBlockIndex(directory)) return;
    TbSend("info string Reading directory %s\n", directory);
    bool is_directory = false;
    if (!FileStatus(directory, nullptr, &is_directory) || !is_directory) {
        TbSend("info string Directory %s not found\n", directory);
        return;
    }
    for (const std::string& entry : ListDirectory(directory)) {
        bool entry_is_directory = false;
        // An entry whose status cannot be read is still considered; only a known directory is
        // passed over.
        if (FileStatus(std::string(directory) + "/" + entry, nullptr, &entry_is_directory) && entry_is_directory)
            continue;
        TotalConsiderFile(entry.c_str(), directory);
    }
    TotalReport();
}

// Callers must make sure nothing is probing, because the cache slots are freed without taking the
// cache lock.
void TotalDeregisterAll() {
    // Needs the old total_count, so it runs before the counters are cleared.
    for (int i = 0; i < total_count; i++) ReleaseBase(&total_registry[i]);
    for (int i = 0; i < TB_REGISTRY_SIZE; i++) {
        total_data_lower_case[i] = 0;
        total_base_damaged[i] = 0;
    }
    total_count = 0;
    total_index_words = 0;
    for (i32& entry : total_lookup) entry = -1;
    total_open_count = 0;
    // Cache keys are made of registry index and block, so a new base given an old index would hit
    // the former base's pieces. Setting the same size again rebuilds the cache empty.
    TotalSetCacheSize(total_cache_mb);
}

// Replaces the registered bases instead of adding to them. The root is scanned before its
// subdirectories, so its bases come first among index files, while a later BLOCK.INDEX can still
// refill an entry.
void TotalDirectoryOption(const char* text) {
    TotalDeregisterAll();
    const std::string root(text);
    TotalScanDirectory(root.c_str());
    for (const char* sub : total_subdirectories) TotalScanDirectory((root + "/" + sub).c_str());
    TbSend("info string %d KaltoTotalBases registered with %lld indici %dmb\n", total_count,
           static_cast<long long>(total_index_words), int(total_index_words >> 18));
}
