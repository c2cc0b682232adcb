// Records typed camera frames (H.264 access units and G.711 audio frames,
// one call each) to an AVI file in the same layout as the DVR stream
// recorder. The caller tells the format once. No lock of its own; the owner
// serialises the calls.
#pragma once

#include <cstdint>
#include <string>

#include "recording_files/avi_writer_base.h"

namespace palomer::recording_files {

class AviFrameWriter : public AviWriterBase {
 public:
  static constexpr int kVideoFrame = 1;
  static constexpr int kAudioFrame = 2;

  AviFrameWriter() = default;
  // As the default constructor followed by Open.
  AviFrameWriter(const std::string& path, int channel);
  ~AviFrameWriter();  // closes the file when the owner did not

  // Creates the AVI file and its temporary index (`path` + ".indx"); the
  // format is still unset. False when either cannot be created or a file is
  // already open.
  bool Open(const std::string& path, int channel);

  // Video words {0, height, width, 0, frames per second} and audio words
  // {format code, samples per second, bits per sample, bits per second,
  // block alignment, channels, 0, 0, 0}. False when either is absent; the
  // first accepted call sets the format, later calls change nothing.
  bool SetFormat(const int32_t* video, const int32_t* audio);
  bool format_set() const { return format_set_; }

  // Stores one frame: type 1 a whole H.264 frame, type 2 an audio frame
  // whose first 4 bytes are its head (not stored). Other types, a null
  // frame, a length of 0 or less, or audio without samples are ignored
  // (false). False also when the file could not be written.
  bool WriteFrame(int type, const void* frame, int length);
  // Stores the samples of one sound packet that has no head (a standard
  // camera's G.711 over RTP) whole. False as WriteFrame.
  bool WriteSoundSamples(const void* samples, int length);

  // Finishes the file (header and index) and deletes the temporary index;
  // a writer that never got a frame leaves no file. False when a
  // write of the recording failed.
  bool Close();

 private:
  int channel_ = 0;
  bool format_set_ = false;
};

}  // namespace palomer::recording_files
