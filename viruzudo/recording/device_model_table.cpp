/*
 * Holds the constant table that links what a device writes in its header to the codes that steer
 * the rest of the library. RecordedFileReader copies the model code and stream-type code out of
 * the row it matched, and the predicates in device_models.cpp then decide by those codes. A header
 * with model id 0x6412, for example, belongs to model code 0x01000203, which has H.264 chunks,
 * sound format 5 and a reader thread with scan. The row with id 0x6712 has model code 0x01000208,
 * which is in none of those groups, so it gets no sound and the manager timer.
 */
#include "viruzudo/recording/device_model_table.h"

namespace viruzudo {
namespace {

// Model texts are what our devices write at the model-text offset of their
// stream headers; family and stream-type names are shown to people only.
constexpr DeviceModelRow kRows[kDeviceModelRowCount] = {
    {0x01000101, 0x01010200, 0x200, "PLM-0200", "PLM-100 recorder, first series", "PLM stream type 0x01010200"},
    {0x01000101, 0x01010300, 0x300, "PLM-0300", "PLM-100 recorder, first series", "PLM stream type 0x01010300"},
    {0x01000102, 0x01020500, 0x500, "PLM-0500", "PLM-100 four-window recorder", "PLM stream type 0x01020500"},
    {0x01000102, 0x01020501, 0x501, "PLM-0501", "PLM-100 four-window recorder", "PLM stream type 0x01020501"},
    {0x01000103, 0x01030600, 0x600, "PLM-0600", "PLM-100 multi-stream recorder", "PLM stream type 0x01030600"},
    {0x01000103, 0x01030600, 0x601, "PLM-0601", "PLM-100 multi-stream recorder", "PLM stream type 0x01030600"},
    {0x01000103, 0x01030601, 0x602, "PLM-0602", "PLM-100 multi-stream recorder", "PLM stream type 0x01030601"},
    {0x01000103, 0x01030601, 0x603, "PLM-0603", "PLM-100 multi-stream recorder", "PLM stream type 0x01030601"},
    {0x01000104, 0x01020512, 0x512, "PLM-0512", "PLM-100 H.264 recorder", "PLM stream type 0x01020512"},
    {0x01000608, 0x0501961C, 0x2104, "PLM-2104", "PLM-600 network video recorder", "PLM stream type 0x0501961C"},
    {0x01000201, 0x02016100, 0x6100, "PLM-6100", "PLM-200 single-stream recorder", "PLM stream type 0x02016100"},
    {0x01000202, 0x02026201, 0x6201, "PLM-6201", "PLM-200 recorder", "PLM stream type 0x02026201"},
    {0x01000202, 0x02026202, 0x6202, "PLM-6202", "PLM-200 recorder", "PLM stream type 0x02026202"},
    {0x01000202, 0x02026203, 0x6203, "PLM-6203", "PLM-200 recorder", "PLM stream type 0x02026203"},
    {0x01000202, 0x02026272, 0x6272, "PLM-6272", "PLM-200 recorder", "PLM stream type 0x02026272"},
    {0x01000202, 0x02026273, 0x6273, "PLM-6273", "PLM-200 recorder", "PLM stream type 0x02026273"},
    {0x01000202, 0x02026211, 0x6211, "PLM-6211", "PLM-200 recorder", "PLM stream type 0x02026211"},
    {0x01000202, 0x02026212, 0x6212, "PLM-6212", "PLM-200 recorder", "PLM stream type 0x02026212"},
    {0x01000202, 0x02026213, 0x6213, "PLM-6213", "PLM-200 recorder", "PLM stream type 0x02026213"},
    {0x01000202, 0x02026221, 0x6221, "PLM-6221", "PLM-200 recorder", "PLM stream type 0x02026221"},
    {0x01000202, 0x02026222, 0x6222, "PLM-6222", "PLM-200 recorder", "PLM stream type 0x02026222"},
    {0x01000202, 0x02026223, 0x6223, "PLM-6223", "PLM-200 recorder", "PLM stream type 0x02026223"},
    {0x01000202, 0x02026231, 0x6231, "PLM-6231", "PLM-200 recorder", "PLM stream type 0x02026231"},
    {0x01000202, 0x02026232, 0x6232, "PLM-6232", "PLM-200 recorder", "PLM stream type 0x02026232"},
    {0x01000202, 0x02026233, 0x6233, "PLM-6233", "PLM-200 recorder", "PLM stream type 0x02026233"},
    {0x01000202, 0x02026241, 0x6241, "PLM-6241", "PLM-200 recorder", "PLM stream type 0x02026241"},
    {0x01000202, 0x02026242, 0x6242, "PLM-6242", "PLM-200 recorder", "PLM stream type 0x02026242"},
    {0x01000202, 0x02026243, 0x6243, "PLM-6243", "PLM-200 recorder", "PLM stream type 0x02026243"},
    {0x01000202, 0x02026251, 0x6251, "PLM-6251", "PLM-200 recorder", "PLM stream type 0x02026251"},
    {0x01000202, 0x02026252, 0x6252, "PLM-6252", "PLM-200 recorder", "PLM stream type 0x02026252"},
    {0x01000202, 0x02026253, 0x6253, "PLM-6253", "PLM-200 recorder", "PLM stream type 0x02026253"},
    {0x01000203, 0x02036412, 0x6412, "PLM-6412", "PLM-200 H.264 recorder", "PLM stream type 0x02036412"},
    {0x01000203, 0x02036421, 0x6421, "PLM-6421", "PLM-200 H.264 recorder", "PLM stream type 0x02036421"},
    {0x01000203, 0x02036422, 0x6422, "PLM-6422", "PLM-200 H.264 recorder", "PLM stream type 0x02036422"},
    {0x01000203, 0x02036423, 0x6423, "PLM-6423", "PLM-200 H.264 recorder", "PLM stream type 0x02036423"},
    {0x01000203, 0x02036424, 0x6424, "PLM-6424", "PLM-200 H.264 recorder", "PLM stream type 0x02036424"},
    {0x01000203, 0x02036431, 0x6431, "PLM-6431", "PLM-200 H.264 recorder", "PLM stream type 0x02036431"},
    {0x01000203, 0x02036432, 0x6432, "PLM-6432", "PLM-200 H.264 recorder", "PLM stream type 0x02036432"},
    {0x01000203, 0x02036433, 0x6433, "PLM-6433", "PLM-200 H.264 recorder", "PLM stream type 0x02036433"},
    {0x01000204, 0x02046300, 0x6300, "PLM-6300", "PLM-200 compact recorder", "PLM stream type 0x02046300"},
    {0x01000204, 0x02046301, 0x6301, "PLM-6301", "PLM-200 compact recorder", "PLM stream type 0x02046301"},
    {0x01000205, 0x02056702, 0x6702, "PLM-6702", "PLM-200 single-channel encoder", "PLM stream type 0x02056702"},
    {0x01000206, 0x02066602, 0x6602, "PLM-6602", "PLM-200 H.264 recorder with sound", "PLM stream type 0x02066602"},
    {0x01000206, 0x02066603, 0x6603, "PLM-6603", "PLM-200 H.264 recorder with sound", "PLM stream type 0x02066603"},
    {0x01000207, 0x02079602, 0x9602, "PLM-9602", "PLM-200 hybrid recorder", "PLM stream type 0x02079602"},
    {0x01000207, 0x02079603, 0x9603, "PLM-9603", "PLM-200 hybrid recorder", "PLM stream type 0x02079603"},
    {0x01000207, 0x02079612, 0x9612, "PLM-9612", "PLM-200 hybrid recorder", "PLM stream type 0x02079612"},
    {0x01000207, 0x02079613, 0x9613, "PLM-9613", "PLM-200 hybrid recorder", "PLM stream type 0x02079613"},
    {0x01000207, 0x02079614, 0x9614, "PLM-9614", "PLM-200 hybrid recorder", "PLM stream type 0x02079614"},
    {0x01000600, 0x20D40001, 0x20D4, "PLM-20D4", "PLM-600 video server", "PLM stream type 0x20D40001"},
    {0x01000508, 0x16310001, 0x3116, "PLM-3116", "PLM-500 network camera", "PLM stream type 0x16310001"},
    {0x01000509, 0x08210001, 0x2108, "PLM-2108", "PLM-500 network camera, second series", "PLM stream type 0x08210001"},
    {0x01000208, 0x02086712, 0x6712, "PLM-6712", "PLM-200 mobile recorder", "PLM stream type 0x02086712"},
    {0x01000208, 0x02086722, 0x6722, "PLM-6722", "PLM-200 mobile recorder", "PLM stream type 0x02086722"},
    {0x01000209, 0x02091112, 0x1112, "PLM-1112", "PLM-200 H.264 recorder, audio service", "PLM stream type 0x02091112"},
    {0x01000301, 0x03018601, 0x8601, "PLM-8601", "PLM-300 recorder", "PLM stream type 0x03018601"},
    {0x01000301, 0x03018601, 0x4400, "PLM-4400", "PLM-300 recorder", "PLM stream type 0x03018601"},
    {0x01000301, 0x03018602, 0x8602, "PLM-8602", "PLM-300 recorder", "PLM stream type 0x03018602"},
    {0x01000301, 0x03018604, 0x8604, "PLM-8604", "PLM-300 recorder", "PLM stream type 0x03018604"},
};

}  // namespace

// The model id and the model text are each unique in the table, and the text repeats the id as
// four hex digits: 0x512 goes with PLM-0512. The codes are not unique: ids 0x600 and 0x601 share
// both of theirs, so a row cannot be found again from its codes. Rows are not sorted either, as
// 0x2104 stands between 0x512 and 0x6100, so a binary search would miss entries. The texts have 8
// characters and zero padding, so a comparison over kModelTextLength also takes in four zero
// bytes.
std::span<const DeviceModelRow, kDeviceModelRowCount> DeviceModelTable() {
  // The view points at constant data with static lifetime: nothing is copied, rows may be kept by
  // pointer for the whole run, and threads can read them without a lock. The length is part of the
  // span's type, so valid indexes are 0 to 58 and the compiler refuses an array of another size.
  // When a row is added, kDeviceModelRowCount must grow with it. Too small a count does not
  // compile, but too large a one leaves zero-filled rows at the end, with model id 0 and empty
  // texts, that a search would still visit.
  return std::span<const DeviceModelRow, kDeviceModelRowCount>(kRows);
}

}  // namespace viruzudo
