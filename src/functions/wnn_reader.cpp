// Reading wnndict records for the Wnn merge.
#include "src/functions/wnn_reader.h"

#include "src/sys/errors.h"
#include "src/sys/messages.h"

void WnnReader::load(size_t i) {
  reading = records_.reading(i);
  last_token = wnndict::split_tokens(records_.record(i), tokens);
  next_ = i + 1;
}

void WnnReader::load_end() {
  reading = WnnRecords::kEndReading;
  tokens[0] = WnnRecords::kEndReading;
  next_ = records_.size();
}

void WnnReader::stand_at(size_t i) {
  if (i < records_.size()) {
    load(i);
  } else {
    if (i > 0) load(i - 1);  // the tokens as the last record left them
    load_end();
  }
}

bool WnnReader::next() {
  trace_.text(" Getwnn called\n");
  watched_.check_cursor(1);
  if (next_ >= records_.size()) {
    load_end();
    return false;
  }
  const size_t i = next_;
  watched_.check_cursor(2);
  load(i);
  if (trace_.on) {
    trace_.line(" wnnkana is: ", wnndict::reading_of(records_.record(i)));
    if (records_.marked(i)) trace_.line("Illegal kana in wnndict! ", reading);
  }
  // The merge takes wnndict as sorted by reading: a kana reading (not
  // marked) that sorts below the one before it would make every later
  // entry of the dictionary look missing. Other readings are not checked.
  if (i == records_.first_unsorted()) fail(message::wnndict_unsorted(records_.name(), i + 1));
  watched_.check_cursor(3);
  trace_.line(" Getwnn wnnkana = ", reading);
  for (int32_t t = 0; t <= last_token; ++t) trace_.line(" Getwnn wnnkanj = ", tokens[size_t(t)]);
  return true;
}
