// Which relative paths below the record folder name one of the program's
// recordings (the only files the recycling may delete).
#include <gtest/gtest.h>

#include "core/recycling/recording_name.h"

namespace palomer {
namespace {

TEST(RecordingName, OnlyTheProgramsOwnNames) {
  struct Case {
    const char* path;
    bool ours;
  };
  const Case cases[] = {
      {"IP_10.0.0.5/202401/ch01/ch00000000000001-240131-233000.avi", true},
      {"IP_fe80::1/202412/ch16/ch00000000000016-241201-000000.avi", true},
      // Two devices behind one address: the port joins the folder's name.
      {"IP_127.0.0.1_9000/202401/ch01/ch00000000000001-240131-233000.avi", true},
      // A name in use when the recording began: a suffix before ".avi".
      {"IP_10.0.0.5/202401/ch01/ch00000000000001-240131-233000-2.avi", true},
      {"IP_10.0.0.5/202401/ch01/ch00000000000001-240131-233000-999.avi", true},
      {"IP_10.0.0.5/202401/ch01/ch00000000000001-240131-233000-1000.avi", false},
      {"IP_10.0.0.5/202401/ch01/ch00000000000001-240131-233000-.avi", false},
      {"IP_10.0.0.5/202401/ch01/ch00000000000001-240131-233000-2x.avi", false},
      {"IP_10.0.0.5/202401/ch01/ch00000000000001-240131-233000_2.avi", false},
      {"IP_10.0.0.5/202401/ch01/ch00000000000001-240131-233000.AVI", false},
      {"IP_10.0.0.5/202401/ch01/ch00000000000001-240131-233000.avi.indx", false},
      {"IP_10.0.0.5/202401/ch01/notes.avi", false},
      {"IP_10.0.0.5/202401/ch01/x/ch00000000000001-240131-233000.avi", false},
      {"IP_10.0.0.5/2024011/ch01/ch00000000000001-240131-233000.avi", false},
      {"IP_10.0.0.5/202401/ch1/ch00000000000001-240131-233000.avi", false},
      {"IP_/202401/ch01/ch00000000000001-240131-233000.avi", false},
      {"IP_../202401/ch01/ch00000000000001-240131-233000.avi", false},
      {"XX_10.0.0.5/202401/ch01/ch00000000000001-240131-233000.avi", false},
      {"ch00000000000001-240131-233000.avi", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRecordingPath(c.path), c.ours) << c.path;
}

}  // namespace
}  // namespace palomer
