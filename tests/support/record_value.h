// A query value for the record-type queries (stream formats, properties, attachments): it points at the
// caller's record and gives its size.
#pragma once

#include "util/query_value.h"

namespace qva::test {

template <class Record>
QueryValue RecordValue(Record& record) {
  QueryValue value{.size = sizeof record};
  value.data.pointer = &record;
  return value;
}

}  // namespace qva::test
