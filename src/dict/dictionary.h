// The read-only Dictionary: the image of nomik and its index, loaded once
// and passed to every function by const reference.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "src/sys/encoding.h"
#include "src/sys/memory.h"

class Console;
class Utf8Source;

class Dictionary {
 public:
  Dictionary() = default;
  Dictionary(Dictionary&&) = default;
  Dictionary& operator=(Dictionary&&) = default;
  // A large image and index are let go of by the cores.
  ~Dictionary();

  const uint8_t* image = nullptr;   // see image.h: '\n', the text, '\n', zero room
  const uint32_t* index = nullptr;  // entry 0 the length, 1 .. last_entry positions; the next reads 0
  uint32_t length = 0;              // bytes of text
  uint32_t last_entry = 0;          // 0 for an index without entries
  uint64_t index_entries = 0;       // whole entries in the file, entry 0 counted

  // The position of the image's closing newline.
  uint32_t closing_newline() const { return length + 1; }
  const char* chars() const { return reinterpret_cast<const char*>(image); }

  // True when the position is the first byte of a line (a headword).
  bool at_line_start(uint32_t pos) const { return image[pos - 1] == '\n'; }
  // The text of the line from pos up to, not including, its newline.
  std::string_view line_from(uint32_t pos) const {
    const char* p = chars() + pos;
    const void* nl = memchr(p, '\n', size_t(closing_newline() + 1 - pos));
    return std::string_view(p, size_t(static_cast<const char*>(nl) - p));
  }
  // The position of the first byte of the line that holds pos. The search
  // is asked of a window at a time, growing, so that it is given the line
  // and not the whole text before it (a checked build reads all it is
  // given); the image's framing newline ends it.
  uint32_t line_start_of(uint32_t pos) const {
    for (size_t end = pos, window = 256; end > 0; window *= 4) {
      const size_t from = end > window ? end - window : 0;
      if (const void* nl = memrchr(image + from, '\n', end - from)) {
        return uint32_t(static_cast<const uint8_t*>(nl) - image) + 1;
      }
      end = from;
    }
    return 1;
  }
  // Index walks touch the image all over: asks for the bytes at and before
  // the entry a little way ahead, so that they are in the cache in time.
  static constexpr uint32_t kPrefetchAhead = 64;  // entries
  void prefetch_ahead(uint32_t entry) const {
    // Clamped, not tested: GCC 12 drops the prefetches behind such a test.
    __builtin_prefetch(image + index[std::min(entry + kPrefetchAhead, last_entry)] - 1);
  }

  // Lets go of the memory that holds entries from .. to - 1 of an index
  // mapped from its file, on the cores: they read the same afterwards, from
  // the file again. Nothing happens to an index that was read, or to a few
  // MB; false then.
  bool let_go_of_entries(uint32_t from, uint32_t to) const;

  // For a run that reads a few entries and lines: the pages are mapped one
  // by one as they are read, and left to the unmapping (the cores let go of
  // a large image and index before they are unmapped otherwise: a walk over
  // all of them pays for it).
  bool few_reads = false;
  void expect_few_reads() {
    few_reads = true;
    image_block.expect_few_reads();
    index_block.expect_few_reads();
  }

  // For a run that reads the text once, in order, and is its process's
  // last work (memory.h): the mapping of the text's file is left to the
  // process's end.
  bool text_read_once = false;

  // Whether the count of the index's entries was held to the text's words
  // (check_index_is_whole), which a run asks at most once, or a count of
  // its own stands in for it.
  mutable bool whole_index_checked = false;
  // Loaded for check, which makes the index's faults findings of its own:
  // no count ends the run.
  bool index_checks_are_findings = false;

  // When the dictionary's file was last changed (0 for a pipe or device),
  // beside its index's.
  int64_t text_changed_ns = 0;

  // The files' names, for messages.
  std::string text_name = "nomik", index_name = "nomik.zri";

  // For a dictionary kept in UTF-8: its file's bytes, and the map between
  // positions in the file and in the image (utf8_image.h); null for EUC-JP.
  std::shared_ptr<const Utf8Source> utf8;
  // For a UTF-8 dictionary read as it is: the image holds the file's own
  // bytes, not converted, and the index its own positions. A run of few
  // reads (lookup) converts each line it reads alone (utf8_lines.h);
  // a command that reads UTF-8 as it is (DictionaryFiles) reads the bytes.
  bool unconverted_utf8 = false;
  // The length of the file, as its index's entry 0 holds it.
  uint32_t file_length() const;
  // A position of the image as the user's file has it, for the lists that
  // name positions; the same for an EUC-JP file.
  uint32_t position_in_file(uint32_t pos) const;

  // The memory behind image and index.
  ZeroBlock image_block, index_block;
  bool image_mapped = false;  // image_block maps the dictionary's file (EUC-JP)
  bool index_mapped = false;  // index_block maps the index file
};

struct DictionaryFiles {
  std::string text = "nomik";
  std::string index = "nomik.zri";
  // Every entry checked to point inside the text as the index is loaded;
  // a function that reads a few entries checks those itself.
  bool check_every_entry = true;
  // None of the index's checks at all: check makes them findings (and the
  // characters of a UTF-8 dictionary that have no EUC-JP form).
  bool checks_as_findings = false;
  InputEncoding encoding = InputEncoding::EucJpOnly;
  // A run that reads a few entries and lines (lookup): the pages are mapped
  // one by one as they are read, the index's checks included.
  bool few_reads = false;
  // With few_reads: a UTF-8 text is not converted whole, only the lines
  // read (utf8_lines.h).
  bool convert_only_lines_read = false;
  // For a command that splits lines only at ASCII bytes, and compares them
  // whole and writes them in UTF-8 as they are, or converts the words it
  // compares (print, sort, duplicates, duplicate-kana, missing-from-wnn by
  // whole readings; the index's checks convert what they compare): a UTF-8 file
  // whose characters all read as they are, with an index as new as it, is
  // not converted. Any other is, as ever (a byte order mark, a form that
  // Windows programs write, a fault, a pipe, a stale index).
  bool utf8_as_it_is = false;
};

// Loads the text of the dictionary into d as its image: a regular file
// mapped, anything else (a pipe, a device, an empty file) read whole, a
// UTF-8 file (as `how` takes it) converted; a refused encoding or a file
// too large for 32-bit positions ends the run, as does a character of a
// UTF-8 file with no EUC-JP form unless `keep_faults`.
void load_image(Dictionary& d, const std::string& name, InputEncoding how = InputEncoding::EucJpOnly,
                bool keep_faults = false, bool convert_utf8 = true);

// Makes the UTF-8 bytes of a dictionary loaded unconverted its EUC-JP
// image, as load_image would have.
void convert_held_utf8(Dictionary& d, bool keep_faults);
// A UTF-8 text loaded unconverted stays so when `may_stay`, its file is
// mapped and every character reads as it is (utf8_image.h); any other is
// converted. Returns the text's length in EUC-JP.
uint64_t keep_utf8_as_it_is_or_convert(Dictionary& d, bool may_stay, bool keep_faults);

// The image of a text held in memory, as load_image makes that of a file
// of that name.
Dictionary dictionary_of_text(std::string_view text, InputEncoding how = InputEncoding::EucJp,
                              const std::string& name = "nomik");
// Frames the text at img + 1 .. img + length as the image and converts it
// where it is read as UTF-8 (the last step of both).
void finish_image(Dictionary& d, uint8_t* img, size_t length, const std::string& name, InputEncoding how,
                  bool keep_faults, bool convert_utf8 = true);


