#include "vorevi/zopt/zopt_call_table.h"

namespace zopt {

const ZoptCall* FindZoptCallByMethod(std::string_view method) {
  for (const auto& c : kZoptCalls)
    if (c.method == method) return &c;
  return nullptr;
}

ZoptShape BaseShape(ZoptShape shape) {
  switch (shape) {
    case ZoptShape::GetIndexedArrayAll16:
    case ZoptShape::GetIndexedArrayVia16:
      return ZoptShape::GetIndexedArray;
    case ZoptShape::SetRecordHead4:
      return ZoptShape::SetRecord;
    case ZoptShape::GetDevCaps:
      return ZoptShape::GetRecord;
    case ZoptShape::GetArrayUnasked:
      return ZoptShape::GetArray;
    default:
      return shape;
  }
}

}  // namespace zopt
