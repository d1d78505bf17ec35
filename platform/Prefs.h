#pragma once
// The stored settings: a persistent key-value store of 32-bit integers, 32-bit floats and texts,
// kept in one SQLite file. Every write is on disk (WAL) when it returns; reads come from memory.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

enum class PrefKind { Int, Float, Text };

// `value` as text; a float in its shortest form that reads back the same.
struct PrefEntry {
    std::string key;
    PrefKind kind;
    std::string value;
};

// Why Prefs::Open refused a file.
enum class PrefsRefusal {
    Unusable,  // cannot be created, is a link or not a file, or is another program's database
    Damaged,   // empty, not an SQLite database, unreadable, or fails SQLite's check
};

class Prefs {
  public:
    // Opens or creates `file`. On failure (cannot open, not an SQLite file, an SQLite file that is not
    // ours, a damaged one) returns nullptr and sets *error to a message naming the file, and *refusal
    // when given; the file is then left as it was. A file of zero bytes counts as damaged: the store
    // writes its table at once, so an empty file is one that lost what it held.
    static std::unique_ptr<Prefs> Open(const std::filesystem::path& file, std::string* error,
                                       PrefsRefusal* refusal = nullptr);
    // Open for a run of the game: a damaged file is set aside (renamed, never deleted) and a new store
    // begun in its place, with *notice saying so for the terminal. Other refusals as Open.
    static std::unique_ptr<Prefs> OpenOrSetAside(const std::filesystem::path& file, std::string* notice,
                                                 std::string* error);
    static std::unique_ptr<Prefs> OpenInMemory();

    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    bool HasKey(const std::string& key) const;
    // A key that holds another kind reads as the default.
    int32_t GetInt(const std::string& key, int32_t defaultValue = 0) const;
    float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    // Writing the value a key already holds writes nothing.
    void SetInt(const std::string& key, int32_t value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    void DeleteKey(const std::string& key);
    void DeleteAll();
    // Folds the write-ahead log into the main file; writes are already durable without it.
    void Save();
    std::vector<PrefEntry> List() const;  // sorted by key

    // Why the store cannot be written ("" when it can): found at Open, or by the first failed write.
    const std::string& writeError() const { return writeError_; }
    // Writes that did not reach the file since Open.
    int failedWrites() const { return failedWrites_; }

  private:
    struct Value {
        PrefKind kind = PrefKind::Int;
        int32_t i = 0;
        float f = 0.0f;
        std::string s;
        bool operator==(const Value& other) const;
    };
    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    Prefs(sqlite3* db, std::string name);
    bool CheckOurs(std::string* error);
    bool CheckIntact(std::string* error);
    void ProbeWritable();
    bool Setup(bool onDisk, std::string* error);
    bool Load(std::string* error);
    void Write(const std::string& key, Value value);
    bool Run(sqlite3_stmt* statement, const std::string& what);

    sqlite3* db_;
    std::string name_;  // the file, for log lines
    std::map<std::string, Value> cache_;
    std::string writeError_;
    int failedWrites_ = 0;
    Statement upsert_;
    Statement delete_;
    Statement deleteAll_;
};

// A boolean flag: the integer 1 for true, 0 for false.
bool GetBool(const Prefs& prefs, const std::string& key, bool defaultValue);
void SetBool(Prefs& prefs, const std::string& key, bool value);
// A boolean list: Base64 text of [tag 2][count, 32-bit little-endian][flags, eight per byte, LSB first].
// An absent key reads as `defaultLength` copies of `defaultValue`; a damaged one is logged and reads empty.
std::vector<bool> GetBoolArray(const Prefs& prefs, const std::string& key, int defaultLength,
                               bool defaultValue);
void SetBoolArray(Prefs& prefs, const std::string& key, const std::vector<bool>& values);

}  // namespace platform
