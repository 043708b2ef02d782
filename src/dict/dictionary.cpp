// Loading the dictionary image and its index, read by the cores in shares.
#include "src/dict/dictionary.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "src/sys/encoding.h"
#include "src/dict/image.h"
#include "src/dict/utf8_image.h"
#include "src/parallel/input.h"
#include "src/parallel/work_crew.h"
#include "src/sys/console.h"
#include "src/sys/errors.h"
#include "src/sys/inputs.h"
#include "src/sys/messages.h"
#include "src/sys/signals.h"

namespace {

// The image mapped from the file, watched for a file that shrinks; null
// when the file cannot be mapped.
uint8_t* map_watched_image(Dictionary& d, int fd, size_t length, const std::string& name) {
  uint8_t* img = map_image(d.image_block, fd, length);
  if (img) watch_mapping(img + 1, img + 1 + length, message::changed_while_read(name));
  return img;
}

}  // namespace

uint32_t Dictionary::file_length() const { return utf8 ? utf8->file_length() : length; }

uint32_t Dictionary::position_in_file(uint32_t pos) const { return utf8 ? utf8->file_position(pos) : pos; }

void load_image(Dictionary& d, const std::string& name, InputEncoding how, bool keep_faults, bool convert_utf8) {
  Input in;
  in.open(name, message::cannot_open_dictionary, true);
  d.text_changed_ns = in.changed_ns();
  // A pipe or a device tells no size: it is read to its end first.
  const size_t L = in.regular() ? size_t(std::min<uint64_t>(in.size(), kLongestText + 1))
                                : in.stream(kLongestText).size();
  // Positions are 32-bit, and the image needs room beyond the text.
  if (L > kLongestText) fail(message::dictionary_too_large);
  // A regular file is mapped; anything else (a pipe, a device, an empty
  // file) is read into a block of its own.
  uint8_t* img = in.regular() && L > 0 ? map_watched_image(d, in.fd(), L, name) : nullptr;
  d.image_mapped = img != nullptr;
  if (!img) {
    if (!d.image_block.allocate(image_size(L))) {
      fail_saying(message::no_memory_for_dictionary, message::no_memory("the dictionary " + name, image_size(L)));
    }
    img = static_cast<uint8_t*>(d.image_block.data());
    if (!in.regular()) {
      memcpy(img + 1, in.stream(kLongestText).data(), L);
    } else {
      in.read_into(img + 1, L);
    }
  }
  finish_image(d, img, L, name, how, keep_faults, convert_utf8);
}

void finish_image(Dictionary& d, uint8_t* img, size_t length, const std::string& name, InputEncoding how,
                  bool keep_faults, bool convert_utf8) {
  frame_image(img, length);
  d.image = img;
  d.length = uint32_t(length);
  d.text_name = name;
  if (read_as_utf8(std::string_view(d.chars() + 1, length), name, how)) {
    d.unconverted_utf8 = true;
    if (convert_utf8) convert_held_utf8(d, keep_faults);
  }
}

void convert_held_utf8(Dictionary& d, bool keep_faults) {
  d.utf8 = convert_utf8_image({d.image_block, d.image, d.length}, d.text_name, keep_faults);
  d.unconverted_utf8 = false;
  d.image_mapped = false;  // the image is the dictionary's own now
}

uint64_t keep_utf8_as_it_is_or_convert(Dictionary& d, bool may_stay, bool keep_faults) {
  if (may_stay && d.image_mapped) {
    if (const std::optional<size_t> length = euc_length_of_text_read_as_it_is(std::string_view(d.chars() + 1, d.length))) {
      return *length;
    }
  }
  convert_held_utf8(d, keep_faults);
  return d.length;
}

Dictionary dictionary_of_text(std::string_view text, InputEncoding how, const std::string& name) {
  if (text.size() > kLongestText) fail(message::dictionary_too_large);
  Dictionary d;
  if (!d.image_block.allocate(image_size(text.size()))) {
    fail_saying(message::no_memory_for_dictionary, message::no_memory("the dictionary " + name, image_size(text.size())));
  }
  uint8_t* img = static_cast<uint8_t*>(d.image_block.data());
  if (!text.empty()) memcpy(img + 1, text.data(), text.size());
  finish_image(d, img, text.size(), name, how, false);
  return d;
}

namespace {

// Letting go of pages takes them back one after another on one core, some
// milliseconds for a large dictionary: large runs of them are let go of in
// parts on all of the cores, which takes a fraction of that.
constexpr size_t kPart = size_t(2) << 20;

struct PagesToLetGo {
  ZeroBlock& block;
  size_t from, to;  // bytes of the block
};

void let_go_in_parts(const std::vector<PagesToLetGo>& runs) {
  const unsigned n = worker_count();
  run_in_parallel(n, [&](unsigned t) {
    for (const PagesToLetGo& r : runs) {
      const size_t per = ((r.to - r.from) / n + kPart) / kPart * kPart;
      r.block.let_go(std::min(r.to, r.from + per * t), std::min(r.to, r.from + per * (t + 1)));
    }
  });
}

}  // namespace

bool Dictionary::let_go_of_entries(uint32_t from, uint32_t to) const {
  if (!index_mapped || to <= from || size_t(to - from) * sizeof *index < kFewBytesForTheCrew) return false;
  // The bytes stay as they are: only the pages' memory goes.
  let_go_in_parts({{const_cast<ZeroBlock&>(index_block), size_t(from) * sizeof *index, size_t(to) * sizeof *index}});
  return true;
}

Dictionary::~Dictionary() {
  // A text read once, in order, at the end of a run that is its process's
  // last work: its file's mapping is left to the process's end, which
  // takes it back at once (letting go of it on the cores took 1 ms for
  // 20 MB, 2 ms for 100 MB). The memory of the dictionary's own is let go
  // of on the cores still: the process's end gives its pages back on one
  // core. (check, which reads the text and the index every way, then often
  // ended 10 ms later, for reasons not found.)
  if (text_read_once && image_mapped && !utf8) leave_to_process_end(image_block);
  // Unmapping large blocks is faster after the cores have let go of them.
  if (few_reads || image_block.size() + index_block.size() < kFewBytesForTheCrew) return;
  try {
    std::vector<PagesToLetGo> runs{{image_block, 0, image_block.size()}, {index_block, 0, index_block.size()}};
    // A UTF-8 file's own bytes and position maps, where this is their last owner.
    if (utf8 && utf8.use_count() == 1) {
      for (ZeroBlock* b : const_cast<Utf8Source&>(*utf8).blocks()) runs.push_back({*b, 0, b->size()});
    }
    let_go_in_parts(runs);
  } catch (...) {
    // The blocks are unmapped all the same.
  }
}

