#include "vorevi/zopt/zopt_call_table.h"

namespace zopt {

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
