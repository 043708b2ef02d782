// Loading, checking and writing the index file.
#include "src/dict/index_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "src/dict/dictionary.h"
#include "src/parallel/work_crew.h"
#include "src/sys/errors.h"
#include "src/sys/inputs.h"
#include "src/sys/messages.h"
#include "src/sys/signals.h"

namespace {

// Closes a descriptor on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// The first entry of k .. end - 1 that points outside the text, or 0.
uint32_t first_entry_outside(const Dictionary& d, uint32_t k, uint32_t end) {
  for (; k < end; ++k) {
    if (d.index[k] - 1 >= d.length) return k;  // below 1 or past the text
  }
  return 0;
}

// Every function relies on each entry pointing inside the text.
void check_entries_inside(const Dictionary& d) {
  const uint64_t entries = d.last_entry;  // entries 1 .. last_entry
  const unsigned workers = entries < (1u << 20) ? 1 : worker_count();
  std::vector<uint32_t> bad(workers, 0);
  run_in_parallel(workers, [&](unsigned t) {
    uint32_t from = uint32_t(1 + entries * t / workers), to = uint32_t(1 + entries * (t + 1) / workers);
    bad[t] = first_entry_outside(d, from, to);
  });
  for (uint32_t k : bad) {
    if (k != 0) fail(message::entry_outside(k));
  }
}

}  // namespace

void load_index(Dictionary& d, const DictionaryFiles& files) {
  const std::string& name = files.index;
  Fd f{open_input(name)};
  if (f.fd < 0) fail_file(message::cannot_open_index, name, "cannot open", errno);
  struct stat sb;
  if (fstat(f.fd, &sb) != 0) fail_file(message::cannot_read(name), name, "cannot read", errno);
  const bool regular = S_ISREG(sb.st_mode);
  // A pipe or a device tells no size: it is read to its end first.
  std::string streamed;
  if (!regular && !read_to_end(f.fd, streamed, uint64_t(0xFFFFFFFFull) * kEntryBytes)) {
    fail_file(message::cannot_read(name), name, "cannot read", errno);
  }
  const uint64_t file_bytes = regular ? uint64_t(sb.st_size) : streamed.size();
  const uint64_t entries = entries_in(file_bytes);
  if (entries > 0xFFFFFFFFull) fail(message::no_memory_for_index);
  const size_t bytes = size_t(entries) * kEntryBytes;
  // The entry after the last one must read as 0: a file of whole entries is
  // mapped with a page of zeros after it; other files are read, with spare
  // zero bytes. Entries are stored least significant byte first, as this
  // machine holds them, or made so after a read.
  constexpr size_t kSpare = 100;
  uint32_t* index = nullptr;
  const bool mappable = regular && bytes > 0 && file_bytes == bytes && std::endian::native == std::endian::little;
  if (mappable && d.index_block.allocate(round_up_to_pages(bytes) + page_size(), false) &&
      d.index_block.map_file(f.fd, bytes, 0)) {
    index = static_cast<uint32_t*>(d.index_block.data());
    d.index_mapped = true;
    watch_mapping(index, index + entries, message::changed_while_read(name));
  } else {
    if (!d.index_block.allocate(bytes + kSpare)) fail(message::no_memory_for_index);
    index = static_cast<uint32_t*>(d.index_block.data());
    if (!regular) {
      memcpy(index, streamed.data(), bytes);
    } else if (read_whole_file(f.fd, index, bytes) != (long long)bytes) {
      fail_file(message::cannot_read(name), name, "cannot read", errno ? errno : EIO);
    }
    entries_to_native(index, entries);
  }
  d.index = index;
  d.index_name = name;
  // A file shorter than one entry is an index without entries: the index
  // of no dictionary but an empty one.
  d.last_entry = entries == 0 ? 0 : uint32_t(entries - 1);
  if (entries == 0 && d.length > 0) fail(message::index_empty(name, files.text, d.length));
  // Entry 0 holds the length of the dictionary the index was made for: one
  // edit of the dictionary since, and every position may be wrong.
  if (entries > 0 && index[0] != d.length) {
    fail(message::index_of_another(name, index[0], files.text, d.length));
  }
  check_entries_inside(d);
}

void index_does_not_fit(const Dictionary& d, uint32_t e, EntryFault fault) {
  fail(message::index_does_not_fit(d.index_name, d.text_name, e, fault == EntryFault::OutOfOrder));
}

IndexedStarts count_indexed_starts(const Dictionary& d) {
  const std::string_view text(d.chars() + 1, d.length);
  const unsigned workers = d.length < (1u << 20) ? 1 : worker_count();
  const std::vector<std::string_view> parts = split_at_lines(text, workers);
  std::vector<IndexedStarts> counts(parts.size());
  run_in_parallel(unsigned(parts.size()), [&](unsigned t) {
    IndexedStarts c;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(parts[t].data());
    const uint8_t* const end = p + parts[t].size();
    auto starts = [&c](uint8_t first) {
      c.kana += is_kana_lead(first);
      c.hiragana += first == 0xA4;
    };
    while (p < end) {
      const uint8_t* nl = static_cast<const uint8_t*>(memchr(p, '\n', size_t(end - p)));
      if (!nl) nl = end;  // the last line, ended by the image's closing newline
      if (nl > p) {
        ++c.headwords;
        starts(*p);
        const uint8_t* slash = static_cast<const uint8_t*>(memchr(p, dictionary_line::kGlossMark, size_t(nl - p)));
        const uint8_t* upto = slash ? slash : nl;
        const uint8_t* bracket = static_cast<const uint8_t*>(memchr(p, dictionary_line::kReadingOpen, size_t(upto - p)));
        if (bracket && bracket + 1 < nl && bracket[1] != uint8_t(dictionary_line::kReadingClose)) starts(bracket[1]);
      }
      p = nl + 1;
    }
    counts[t] = c;
  });
  IndexedStarts all;
  for (const IndexedStarts& c : counts) {
    all.headwords += c.headwords;
    all.kana += c.kana;
    all.hiragana += c.hiragana;
  }
  return all;
}

void fail_at_first_entry_that_does_not_fit(const Dictionary& d) {
  for (uint32_t e = 1; e <= d.last_entry; ++e) check_entry(d, e);
}

IndexWriter::IndexWriter(const std::string& name, uint32_t length) {
  if (!out_.open(OutputName(name), Mode::Binary)) fail(message::cannot("cannot create", name, strerror(errno)));
  buf_.reserve(kFlushBytes + kEntryBytes);
  append_entry(buf_, length);
}

void IndexWriter::flush() {
  out_.write_plain(buf_.data(), buf_.size());
  buf_.clear();
}

void IndexWriter::close() {
  flush();
  out_.close();
}
