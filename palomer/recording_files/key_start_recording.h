// A camera recording that goes on from file to file, each file beginning on
// a key picture with the parameter sets it needs: a player can show every
// picture of every file from its first.
//
// A new recording takes nothing (pictures or sound) before its first key
// picture. When the recording goes on in a next file, the file that ends
// keeps taking pictures and sound up to the next key picture, which begins
// the next file: nothing sent is lost between the two; the file that ended
// is finished off the thread that writes the pictures (FileChain). A key
// picture that comes without its parameter sets (a camera that sends them
// once, or apart from its pictures) begins its file with the last ones the
// stream sent.
//
// No lock of its own; the owner serialises the calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recording_files/avi_record.h"
#include "recording_files/file_chain.h"
#include "recording_files/file_fault.h"

namespace palomer::recording_files {

class AviFrameWriter;
class DriveIo;
struct H264FrameHead;

class KeyStartRecording {
 public:
  KeyStartRecording();
  ~KeyStartRecording();  // hands the files on to be finished
  KeyStartRecording(const KeyStartRecording&) = delete;
  KeyStartRecording& operator=(const KeyStartRecording&) = delete;

  // The drive the files made from now on are written through
  // (AviFile::SetDriveIo); null (the default): the system calls.
  void SetDriveIo(DriveIo* io) { drive_io_ = io; }

  // Creates the recording's first file (see AviFrameWriter::Open); also
  // after DropLost, when the recording begins anew. False when it cannot be
  // created or the recording already has a file.
  bool Open(const std::string& path, int channel);
  // The recording goes on in `path`, created now; the current file ends at
  // the next key picture, which begins this one. A next file that was still
  // waiting for its key picture is finished as it is (empty) and replaced.
  // False when `path` cannot be created (the current file goes on) or the
  // recording has no file.
  bool Continue(const std::string& path);

  // The format, as AviFrameWriter::SetFormat; it serves every file.
  bool SetFormat(const int32_t* video, const int32_t* audio);
  bool format_set() const { return format_set_; }

  // One whole H.264 frame, an audio frame with its 4-byte head, or bare
  // sound samples. True when taken or held back (before the first key
  // picture); false for a frame AviFrameWriter refuses, when the file could
  // not be written, or once a file that ended could not be finished.
  bool WriteVideo(const void* frame, int length);
  bool WriteAudioFrame(const void* frame, int length);
  bool WriteSoundSamples(const void* samples, int length);

  // Whether the recording's files lost their names, and what became of
  // them once they leave it (FileChain::NameLost, DropLost).
  bool NameLost();
  LostName DropLost();

  // Hands the files on to be finished off this thread and returns at once
  // (FileChain::Close). False when a write failed, or the finish of a file
  // that ended before (as Failed()); Fault() then tells which.
  bool Close();

  bool IsOpen() const { return files_.IsOpen(); }
  // A write of the current file failed (see AviWriterBase::Failed), or the
  // file that ended before it could not be finished.
  bool Failed() const;
  // The file whose write or finish failed, why, and whether it was left
  // open for the start-up finishing: the current file's fault, else the
  // last file of the recording that failed (also after Close).
  FileFault Fault() const;
  // The recording's newest file: the next one as soon as it is made (the
  // ending file takes pictures for at most a key picture interval more);
  // empty without a file.
  std::string path() const;
  // The pictures that file holds so far (its buffer keeps the drive
  // behind); 0 without a file and while the next file waits for its first.
  int32_t pictures() const;

 private:
  // Whether `head` can begin a file: a key picture with (or after) its
  // parameter sets.
  bool CanBegin(const H264FrameHead& head) const;
  // Keeps the frame's parameter sets for key pictures without them.
  void KeepParameterSets(const uint8_t* frame, const H264FrameHead& head);
  // Writes the first picture of the current file, the parameter sets it
  // lacks put before it.
  bool WriteFirstPicture(const uint8_t* frame, int length, const H264FrameHead& head);
  std::unique_ptr<AviFrameWriter> NewFile(const std::string& path);

  int channel_ = 0;
  FileChain<AviFrameWriter> files_;
  bool begun_ = false;  // the current file has its first key picture
  DriveIo* drive_io_ = nullptr;
  bool format_set_ = false;
  int32_t video_format_[AviRecord::kVideoWords] = {};
  int32_t audio_format_[AviRecord::kAudioWords] = {};
  std::vector<uint8_t> sps_;  // NAL units without start code
  std::vector<uint8_t> pps_;
};

}  // namespace palomer::recording_files
