// The password scrambler DVRs expect: each password byte XOR (key byte +
// offset), the key repeated along the text. One transform serves both
// directions; Encode drops bytes that come out zero, Decode keeps them.
// The key and the offset are settings (ScramblerSettings), shared by every
// caller and by the devices.
#pragma once

#include <cstdint>
#include <string>

namespace palomer {

struct ScramblerSettings {
  std::string key = "qmorad";
  // Added to every key byte. 0x80 puts every mask byte of the default key
  // above 0xE0, so no ASCII password byte ever scrambles to zero.
  std::uint8_t offset = 0x80;
};

// Reads section "Scrambler" (keys "Key" and "Offset", decimal or 0x hex)
// of the private profile; missing values keep the defaults above.
ScramblerSettings LoadScramblerSettings(const std::string& profile_path);

class PasswordDEcoder {
 public:
  explicit PasswordDEcoder(std::uint8_t offset = ScramblerSettings().offset) : offset_(offset) {}
  virtual ~PasswordDEcoder() = default;

  // The scrambled text followed by one zero byte (the zero counts in the
  // result's size). An empty key gives an empty result. Null texts count as empty.
  std::string Encode(const char* text, const char* key) const { return Transform(text, key, false); }
  std::string Decode(const char* text, const char* key) const { return Transform(text, key, true); }

 private:
  std::string Transform(const char* text, const char* key, bool keep_zero) const;
  std::uint8_t offset_;
};

}  // namespace palomer
