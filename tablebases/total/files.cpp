// Total-base files: index files, BLOCK.INDEX, the directory scan and deregistration.
#include <cstring>
#include <string>
#include <vector>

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

u32 U32At(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | u32(p[3]) << 24; }

// Reads the whole of a file; false when it cannot be read.
bool ReadWhole(std::FILE* file, std::vector<u8>* bytes) {
    bytes->clear();
    u8 chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    // fread returns 0 both at the end and on an error, and only ferror tells them apart.
    return !std::ferror(file);
}

// The compact, at most four-letter name of a file or record name; false when it cannot be one.
bool IndexName(const char* text, char* name) {
    // Refuses text that would not fit the buffer with its terminator, which makes the strcpy below
    // fit.
    if (strnlen(text, TB_NAME_BYTES) >= size_t(TB_NAME_BYTES)) return false;
    std::memset(name, 0, TB_NAME_BYTES);
    std::strcpy(name, text);
    if (name[0] == 'K' || name[0] == 'k') NameDropKings(name);
    // A '0' ends the name, so a four-byte record name can be padded: "qr00" becomes "qr".
    for (int i = 0; i < TB_SLOTS; i++)
        if (name[i] == '0') name[i] = 0;
    name[TB_SLOTS] = 0;
    return name[0] != 0;
}

// The data file of a base: the with-kings form, then the compact form, each as "COMP." and "comp.".
// Fills the found form; false with the last path tried.
bool FindDataFile(const char* compact, const char* directory, char* form, u8* lower_case, std::string* last) {
    char forms[2][TB_NAME_BYTES];
    NameToFileForm(compact, forms[0]);
    std::memcpy(forms[1], compact, TB_NAME_BYTES);
    for (const char* f : forms)
        for (int lower = 0; lower < 2; lower++) {
            *last = std::string(directory) + (lower ? "/comp." : "/COMP.") + f;
            if (FileExists(last->c_str()) == 0) {
                std::memcpy(form, f, TB_NAME_BYTES);
                *lower_case = u8(lower);
                return true;
            }
        }
    return false;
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

// Stores a read offset table in a registered base.
void FillOffsets(TotalBase* base, const char* form, u8 lower_case, u32 size_word, const u8* offsets, u32 count) {
    // LoadPiece builds the data file's path from this name, so it must be the form found on disk
    // and not the compact one.
    std::memset(base->name, 0, sizeof base->name);
    std::memcpy(base->name, form, TB_NAME_BYTES);
    // The data file is opened by LoadPiece when a piece is first needed.
    base->file = nullptr;
    base->block_size = size_word & TOTAL_SIZE_MASK;
    base->block_offsets = new u32[count ? count : 1];
    for (u32 i = 0; i < count; i++) base->block_offsets[i] = U32At(offsets + 4 * i);
    // A block's length is the next offset minus its own, so count entries describe count - 1
    // blocks; LoadPiece refuses a block without a following entry.
    base->block_count = count;
    SetWrapPoints(base);
    total_index_words += count;
    total_data_lower_case[base->index] = lower_case;
    // A refilled base may be probed again even if its earlier data was marked damaged.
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

// Nothing is registered until the name, the data file and the complete index have passed, so a
// failure at those steps leaves the registry as it was.
bool TotalLoadIndexFile(const char* entry_name, const char* directory, const char* prefix) {
    char name[TB_NAME_BYTES];
    if (!IndexName(entry_name, name)) return false;
    // The first directory to supply a base keeps it; a later index file of the same name is
    // ignored.
    if (TotalFindByName(name) >= 0) return false;

    char form[TB_NAME_BYTES];
    u8 lower_case = 0;
    std::string path;
    if (!FindDataFile(name, directory, form, &lower_case, &path)) {
        TbSend("STAT failed %s\n", path.c_str());
        return false;
    }
    // The index file under the prefix its directory entry has.
    path = std::string(directory) + "/" + prefix + form;
    std::FILE* file = FileOpenRead(path);
    if (!file) {
        TbSend("FOPEN failed %s\n", path.c_str());
        return false;
    }
    std::vector<u8> bytes;
    const bool read = ReadWhole(file, &bytes);
    std::fclose(file);
    if (bytes.size() < 4 || std::memcmp(bytes.data(), INDEX_WATERMARK, 4) != 0) {
        TbSend("iCOMP bytes failed %s\n", path.c_str());
        return false;
    }
    // Registered only once the whole offset table is there.
    const u32 count = bytes.size() >= size_t(INDEX_HEADER_BYTES) ? U32At(&bytes[12]) : 0;
    // Dividing the bytes present avoids overflow in 4 * count: a 24-byte file has room for 2
    // offsets, so a count of 3 is refused. The header test comes first because the subtraction
    // would wrap on a shorter file.
    if (!read || bytes.size() < size_t(INDEX_HEADER_BYTES) || (bytes.size() - INDEX_HEADER_BYTES) / 4 < count) {
        TbSend("iCOMP read failed %s\n", path.c_str());
        return false;
    }
    if (total_count >= TB_REGISTRY_SIZE) return false;
    TotalBase* base = &total_registry[total_count];
    // Registration has to come before FillOffsets, which uses base->index to reach the per-base
    // arrays.
    if (!TotalRegisterEntry(base, name, directory)) return false;
    FillOffsets(base, form, lower_case, U32At(&bytes[4]), &bytes[INDEX_HEADER_BYTES], count);
    return true;
}

void TotalConsiderFile(const char* entry, const char* directory) {
    if (std::strncmp(entry, "iCOMP.", PREFIX_LENGTH) && std::strncmp(entry, "icomp.", PREFIX_LENGTH)) return;
    // The prefix is passed on as spelled in the directory, so the index file also opens where file
    // names are case-sensitive.
    const std::string prefix(entry, PREFIX_LENGTH);
    TotalLoadIndexFile(entry + PREFIX_LENGTH, directory, prefix.c_str());
}

// Records follow one another, each a 16-byte header (watermark, name, size word, count) and then
// count offsets. A bad record ends the reading, since the start of the next cannot be known; bases
// from earlier records stay registered.
void TotalReadBlockIndex(const char* directory, std::FILE* file) {
    std::vector<u8> bytes;
    ReadWhole(file, &bytes);
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4 || std::memcmp(&bytes[at], BLOCK_INDEX_WATERMARK, 4) != 0) {
            TbSend("BlockIndex mask failure!\n");
            return;
        }
        // The whole record must be there before anything is registered or refilled.
        if (bytes.size() - at < size_t(RECORD_HEADER_BYTES) ||
            (bytes.size() - at - RECORD_HEADER_BYTES) / 4 < U32At(&bytes[at + 12])) {
            TbSend("BlockIndex read failure!\n");
            return;
        }
        // Zeroed first, because the four name bytes in the record need not end in a null.
        char record_name[TB_NAME_BYTES] = {};
        std::memcpy(record_name, &bytes[at + 4], 4);
        const u32 size_word = U32At(&bytes[at + 8]);
        const u32 count = U32At(&bytes[at + 12]);
        const u8* offsets = &bytes[at + RECORD_HEADER_BYTES];
        // Moves to the next record before any continue below, or a skipped record would be read
        // forever. A count of 3 takes 16 + 12 = 28 bytes.
        at += RECORD_HEADER_BYTES + 4 * size_t(count);

        char name[TB_NAME_BYTES];
        if (!IndexName(record_name, name)) continue;
        const int present = TotalFindByName(name);
        if (present >= 0) TbSend("Notably loaded %s\n", total_registry[present].name);
        char form[TB_NAME_BYTES];
        u8 lower_case = 0;
        std::string path;
        if (!FindDataFile(name, directory, form, &lower_case, &path)) {
            TbSend("STAT failed %s\n", path.c_str());
            continue;
        }
        TotalBase* base;
        if (present < 0) {
            if (total_count >= TB_REGISTRY_SIZE) continue;
            base = &total_registry[total_count];
            if (!TotalRegisterEntry(base, name, directory)) continue;
        } else {
            // Refilled in its own entry: the new table replaces the old one in the totals too.
            base = &total_registry[present];
            const size_t length = strnlen(directory, sizeof base->directory);
            // Leaves room for the slash and the terminator, and is tested before the release so
            // that a refused directory keeps the old base intact.
            if (length + 2 > sizeof base->directory) continue;
            // Must come before FillOffsets, which overwrites block_count with the new size.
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

// True means the file could be opened, even if its records then fail; the directory's single index
// files are not looked at in that case.
bool TotalUseBlockIndex(const char* directory) {
    const std::string path = std::string(directory) + "/BLOCK.INDEX";
    std::FILE* file = FileOpenRead(path);
    if (!file) return false;
    TbSend("Using BLOCK.INDEX for %s\n", directory);
    TotalReadBlockIndex(directory, file);
    std::fclose(file);
    return true;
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
