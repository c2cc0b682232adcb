// A raw H.264 Annex-B file as a media source: access units found by the
// splitter, paced at a fixed frame rate, positioned by bytes. Opening scans
// the file once for its key frames, which are where a seek can land.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "playersdk/annexb_splitter.h"
#include "playersdk/media_source.h"

namespace playersdk {

class RawH264Source : public MediaSource {
 public:
  // NULL when the file cannot be read.
  static std::unique_ptr<RawH264Source> Open(const std::string& path, int frames_per_second);
  ~RawH264Source() override;

  const SourceInfo& info() const override { return info_; }
  bool Read(Packet* packet) override;
  bool Seek(int64_t target) override;

 private:
  struct Key {
    int64_t offset;
    int64_t unit;  // number of the access unit in the file
  };
  RawH264Source() = default;
  // Feeds the splitter from the file; false at the end.
  bool Fill();

  int fd_ = -1;
  int64_t read_at_ = 0;
  bool finished_ = false;
  int64_t interval_us_ = 40000;
  int64_t unit_ = 0;
  AnnexBSplitter splitter_;
  std::vector<uint8_t> block_;
  std::vector<Key> keys_;
  SourceInfo info_;
};

}  // namespace playersdk
