// For the tests: the candidates libanthy offers for a reading, one a line,
// with the user dictionary of the home given.
//   anthy_candidates HOME READING
#include <anthy/anthy.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  anthy_conf_override("HOME", argv[1]);
  if (anthy_init() != 0) return 1;
  anthy_context_t ac = anthy_create_context();
  anthy_context_set_encoding(ac, ANTHY_UTF8_ENCODING);
  anthy_set_string(ac, argv[2]);
  struct anthy_conv_stat cs;
  anthy_get_stat(ac, &cs);
  // The candidates of the reading as one segment.
  if (cs.nr_segment > 1) {
    for (int k = 1; k < cs.nr_segment; ++k) anthy_resize_segment(ac, 0, 1);
    anthy_get_stat(ac, &cs);
  }
  struct anthy_segment_stat ss;
  anthy_get_segment_stat(ac, 0, &ss);
  char buf[1024];
  for (int c = 0; c < ss.nr_candidate; ++c) {
    if (anthy_get_segment(ac, 0, c, buf, sizeof buf) > 0) printf("%s\n", buf);
  }
  anthy_release_context(ac);
  anthy_quit();
  return 0;
}
