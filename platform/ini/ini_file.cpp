/*
 * Keeps an INI file as a list of lines, each holding its raw text with the section or key name
 * parsed out beside it. Parse builds the list, and lookups and edits search it afresh on each
 * call, so no index has to follow when lines move. Serialize writes the raw texts back, which is
 * how comments and blank lines survive an edit. Edits stay in memory until Save.
 */
#include "ini/ini_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "files/atomic_file.h"
#include "ini/text_codec.h"

namespace platform::ini {
namespace {

// Folds only A to Z, whatever the locale; the bytes of other UTF-8 characters must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The result is a view into the argument, so the text behind it must outlive it.
std::string_view Trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::string Unquote(std::string_view v) {
  // Takes off one pair of equal quotes; a value such as "a' stays whole. The size check keeps a
  // single quote character from counting as both ends.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return std::string(v.substr(1, v.size() - 2));
  return std::string(v);
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return IniFile{};
  std::ostringstream ss;
  ss << in.rdbuf();
  IniFile f = Parse(ss.str());
  f.loaded_ = true;
  return f;
}

IniFile IniFile::Parse(std::string_view bytes) {
  IniFile f;
  f.loaded_ = true;
  f.bom_ = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  if (f.bom_) bytes.remove_prefix(3);
  const std::string text = DecodeText(bytes);
  // One CRLF anywhere decides for the whole document, and Serialize then ends every line that way.
  f.crlf_ = text.find("\r\n") != std::string::npos;
  std::size_t pos = 0;
  std::string current;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string raw = text.substr(pos, eol - pos);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // Text that ends in a newline leaves pos at the size, so no extra empty line is added.
    pos = eol + 1;

    Line line;
    line.text = raw;
    const std::string_view t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      const auto close = t.find(']');
      // A header without a closing bracket takes the rest of the line as its name, so both "[net"
      // and "[ net ] x" name the section net.
      const std::string_view name = close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1);
      line.is_section = true;
      line.section = std::string(Trim(name));
      current = line.section;
    } else if (!t.empty() && t.front() != ';') {
      // The first equals sign divides the line: a=b=c is key a with value b=c. A line without one
      // is kept as plain text.
      const auto eq = t.find('=');
      if (eq != std::string_view::npos) {
        line.is_key = true;
        line.key = std::string(Trim(t.substr(0, eq)));
        line.section = current;
      }
    }
    f.lines_.push_back(std::move(line));
  }
  return f;
}

// The first header of that name wins; keys under a later header of the same name are not reached
// by Get or Set.
int IniFile::FindSection(std::string_view section) const {
  const std::string_view want = Trim(section);
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].is_section && EqualNoCase(lines_[i].section, want)) return static_cast<int>(i);
  return -1;
}

// The header must be an index that FindSection found, not -1. Stopping at the next header keeps
// the search inside the section, and taking the first match makes the first of duplicate keys win.
int IniFile::FindKey(int header, std::string_view key) const {
  const std::string_view want = Trim(key);
  for (std::size_t i = static_cast<std::size_t>(header) + 1; i < lines_.size(); ++i) {
    if (lines_[i].is_section) break;
    if (lines_[i].is_key && EqualNoCase(lines_[i].key, want)) return static_cast<int>(i);
  }
  return -1;
}

// With a header at 0, a key at 1, a blank line at 2 and the next header at 3 this gives 2, so Set
// puts a new key before the blank line that separates the sections.
int IniFile::SectionEnd(int header) const {
  std::size_t end = static_cast<std::size_t>(header) + 1;
  for (std::size_t i = end; i < lines_.size(); ++i) {
    if (lines_[i].is_section) break;
    if (!Trim(lines_[i].text).empty()) end = i + 1;
  }
  return static_cast<int>(end);
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const int h = FindSection(section);
  if (h < 0) return std::nullopt;
  const int k = FindKey(h, key);
  if (k < 0) return std::nullopt;
  const std::string& raw = lines_[static_cast<std::size_t>(k)].text;
  // Trimming comes before unquoting, so blanks inside the quotes survive. A key with nothing after
  // the equals sign gives an empty string, not nullopt.
  return Unquote(Trim(std::string_view(raw).substr(raw.find('=') + 1)));
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.is_section) out.push_back(l.section);
  return out;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> out;
  const int h = FindSection(section);
  if (h < 0) return out;
  for (std::size_t i = static_cast<std::size_t>(h) + 1; i < lines_.size() && !lines_[i].is_section; ++i)
    if (lines_[i].is_key) out.push_back(lines_[i].key);
  return out;
}

// The value is stored as given, without added quotes, so outer blanks or a pair of outer quotes
// are gone when Get reads it back.
void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  Line kl;
  kl.is_key = true;
  kl.key = std::string(Trim(key));
  kl.section = std::string(Trim(section));
  kl.text = kl.key + "=" + std::string(value);
  int h = FindSection(section);
  if (h < 0) {
    Line sl;
    sl.is_section = true;
    sl.section = kl.section;
    sl.text = "[" + sl.section + "]";
    lines_.push_back(sl);
    lines_.push_back(kl);
    return;
  }
  const int k = FindKey(h, key);
  if (k >= 0) {
    kl.key = lines_[static_cast<std::size_t>(k)].key;  // keep the spelling on disk
    kl.text = kl.key + "=" + std::string(value);
    // The whole line is replaced, so "Key = 1" set to 2 becomes "Key=2".
    lines_[static_cast<std::size_t>(k)] = kl;
    return;
  }
  lines_.insert(lines_.begin() + SectionEnd(h), kl);
}

void IniFile::RemoveKey(std::string_view section, std::string_view key) {
  const int h = FindSection(section);
  if (h < 0) return;
  const int k = FindKey(h, key);
  // Only the first match goes; a later duplicate in the section then becomes the value Get finds.
  if (k >= 0) lines_.erase(lines_.begin() + k);
}

void IniFile::RemoveSection(std::string_view section) {
  const int h = FindSection(section);
  if (h < 0) return;
  std::size_t end = static_cast<std::size_t>(h) + 1;
  while (end < lines_.size() && !lines_[end].is_section) ++end;
  // Everything up to the next header goes, including comments written just above that header.
  lines_.erase(lines_.begin() + h, lines_.begin() + static_cast<long>(end));
}

// The text is always UTF-8, so a file that was read as GBK changes encoding when saved. The last
// line gets an end-of-line even if it had none.
std::string IniFile::Serialize() const {
  // The mark is written back, so text after it (even a second mark) reads
  // the same the next time.
  std::string out = bom_ ? "\xEF\xBB\xBF" : "";
  const char* eol = crlf_ ? "\r\n" : "\n";
  for (const auto& l : lines_) {
    out += l.text;
    out += eol;
  }
  return out;
}

bool IniFile::Save(const std::string& path, unsigned mode) const {
  return platform::files::WriteFileAtomically(path, Serialize(), mode);
}

}  // namespace platform::ini
