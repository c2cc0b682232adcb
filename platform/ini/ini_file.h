// Private-profile (INI) files with the semantics Windows programs expect:
// section and key names matched ignoring ASCII case, values trimmed and
// unquoted, the first of duplicate keys wins, comments start with ';'.
// Files are read as UTF-8, or as GBK when they are not valid UTF-8; text
// handed out is always UTF-8. Writing keeps the file's other lines as they
// were and replaces the file atomically.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

class IniFile {
 public:
  // Loads `path`. A missing or unreadable file gives an empty document
  // (loaded() is false) so reads fall back to their defaults.
  static IniFile Load(const std::string& path);
  // Parses text already in memory (bytes as they would be on disk).
  static IniFile Parse(std::string_view bytes);

  bool loaded() const { return loaded_; }

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

  // Sets a value, creating the section (at the end) and the key (at the end
  // of its section) when missing.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes a key; removing a missing key is not an error.
  void RemoveKey(std::string_view section, std::string_view key);
  // Removes a section with all its lines.
  void RemoveSection(std::string_view section);

  std::string Serialize() const;
  // Writes to `path` through a temporary file and a rename. `mode` is used
  // for a new file (0600 for files that hold secrets).
  bool Save(const std::string& path, unsigned mode = 0644) const;

 private:
  struct Line {
    std::string text;     // the raw line, UTF-8, without end-of-line
    std::string section;  // for a section header: its name
    std::string key;      // for a key line: its name
    bool is_section = false;
    bool is_key = false;
  };
  // Index of the header line of `section`, or -1.
  int FindSection(std::string_view section) const;
  // Index of the first line of `key` inside the section starting at `header`.
  int FindKey(int header, std::string_view key) const;
  // One past the last non-blank line of the section starting at `header`.
  int SectionEnd(int header) const;

  std::vector<Line> lines_;
  bool loaded_ = false;
  bool crlf_ = false;
  bool bom_ = false;  // the file began with a byte order mark, written back
};

}  // namespace platform::ini
