/*
 * Grows a glyph selection to its closure: starting from the requested characters or ids, it flags
 * in the caller's keep vector the glyphs that kept ones pull in. The function at the end flags the
 * requested glyphs with 1, then has Selector gather the dependency tables into ClosureRules. A
 * pass loop applies those rules and walks composite outlines, each pass following what the one
 * before added, until nothing new turns up. Selector holds the keep vector by reference and takes
 * the glyph count from its size, so the vector must have its final size beforehand.
 */
#include "fonts/glyph_selection.h"

#include <algorithm>

#include "fonts/base_table.h"
#include "fonts/cmap_subtable.h"
#include "fonts/source_font.h"

namespace qva::fonts {
namespace {

// A rule of the closure: when `from` is kept, `to` is kept as well.
struct Pull {
  uint16_t from;
  uint16_t to;
};

struct Ligature {
  std::vector<uint16_t> components;  // the first one included
  uint16_t glyph;
};

// Everything the closure follows, read once before the passes.
struct ClosureRules {
  std::vector<Pull> substitutions;  // GSUB types 1 to 3, mort
  std::vector<Ligature> ligatures;
  std::vector<Pull> bitmap_components;
  std::vector<uint16_t> always;  // JSTF extenders, BASE reference glyphs
};

class Selector {
 public:
  Selector(FontBufferIo& font, GlyphSelection& selection) : font_(font), keep_(selection.keep) {}

  uint32_t count() const { return static_cast<uint32_t>(keep_.size()); }

  // True when the glyph was not kept before.
  bool Mark(uint32_t glyph, uint8_t pass) {
    // Rule targets come straight from the font and may lie past the last glyph, so the range test
    // must precede the index. A glyph already flagged keeps its first pass number and is not
    // queued again under a later one.
    if (glyph >= keep_.size() || keep_[glyph] != 0) return false;
    keep_[glyph] = pass;
    ++added_;
    return true;
  }
  uint32_t added() const { return added_; }

  FontSubsetError ReadCoverage(uint64_t at, std::vector<std::pair<uint16_t, uint16_t>>& covered);
  FontSubsetError ReadGsub(ClosureRules& rules);
  FontSubsetError ReadBitmapComponents(ClosureRules& rules);
  void ReadJstf(ClosureRules& rules);
  void ReadBase(ClosureRules& rules);
  void ReadMort(ClosureRules& rules);
  FontSubsetError MarkComponents(const GlyphOutlines& outlines, uint32_t root, uint8_t pass);

 private:
  FontBufferIo& font_;
  std::vector<uint8_t>& keep_;
  std::vector<uint32_t> visited_;  // generation stamps of the composite walk
  // Raising this voids the stamps of the previous walk, which saves clearing visited_ for each
  // root.
  uint32_t generation_ = 0;
  uint32_t added_ = 0;
};

// Lists each covered glyph with its coverage index, the number by which a GSUB subtable finds that
// glyph's entry in its own arrays.
FontSubsetError Selector::ReadCoverage(uint64_t at, std::vector<std::pair<uint16_t, uint16_t>>& covered) {
  covered.clear();
  uint16_t format = font_.U16(at);
  if (format == 1) {
    uint16_t n = font_.U16(at + 2);
    for (uint32_t i = 0; i < n && !font_.error(); ++i) covered.emplace_back(font_.U16(at + 4 + 2 * i), i);
  } else if (format == 2) {
    uint16_t n = font_.U16(at + 2);
    for (uint32_t i = 0; i < n && !font_.error(); ++i) {
      uint64_t range = at + 4 + 6 * uint64_t{i};
      uint32_t start = font_.U16(range), end = font_.U16(range + 2), index = font_.U16(range + 4);
      // A range of glyphs 10 to 12 with start index 5 gives (10, 5), (11, 6), (12, 7). The 32-bit
      // counter lets a range ending at 65535 finish, and glyphs past the count are not listed.
      for (uint32_t g = start; g <= end && g < count(); ++g) covered.emplace_back(g, index + (g - start));
    }
  } else {
    return font_.error() ? font_.TakeError() : SUBSET_ERR_BAD_LAYOUT_TABLE;
  }
  return font_.TakeError();
}

// Turns lookup types 1 to 3 into Pull rules and type 4 into Ligature entries. Scripts and features
// are not consulted, so a substitution counts whichever feature would switch it on.
FontSubsetError Selector::ReadGsub(ClosureRules& rules) {
  std::optional<TableEntry> gsub = font_.Entry(Tag("GSUB"));
  if (!gsub || gsub->length == 0) return SUBSET_OK;
  uint64_t lookup_list = gsub->offset + uint64_t{font_.U16(gsub->offset + 8)};
  uint16_t lookups = font_.U16(lookup_list);
  std::vector<std::pair<uint16_t, uint16_t>> covered;
  for (uint32_t l = 0; l < lookups; ++l) {
    uint16_t lookup_offset = font_.U16(lookup_list + 2 + 2 * l);
    if (font_.error()) return font_.TakeError();
    if (lookup_offset == 0) continue;
    uint64_t lookup = lookup_list + lookup_offset;
    uint16_t type = font_.U16(lookup), subtables = font_.U16(lookup + 4);
    // Contextual lookups and the types after ligature substitution are not followed.
    if (type < 1 || type > 4) continue;
    for (uint32_t s = 0; s < subtables; ++s) {
      uint64_t sub = lookup + font_.U16(lookup + 6 + 2 * s);
      uint16_t format = font_.U16(sub);
      if (FontSubsetError e = ReadCoverage(sub + font_.U16(sub + 2), covered)) return e;
      if (type == 1 && format != 1 && format != 2) return SUBSET_ERR_BAD_GSUB;
      if (type != 1 && format != 1) continue;
      for (auto [glyph, index] : covered) {
        if (type == 1 && format == 1) {
          // The delta is signed and the sum is taken modulo 65536: glyph 5 with -3 gives 2, glyph
          // 40000 with 30000 gives 4464.
          rules.substitutions.push_back({glyph, static_cast<uint16_t>(glyph + font_.S16(sub + 4))});
        } else if (type == 1) {
          if (index < font_.U16(sub + 4)) rules.substitutions.push_back({glyph, font_.U16(sub + 6 + 2 * index)});
        } else if (type == 2 || type == 3) {
          // Multiple: Sequence tables; alternate: AlternateSet tables. Both are a count and glyph ids.
          if (index >= font_.U16(sub + 4)) continue;
          uint64_t set = sub + font_.U16(sub + 6 + 2 * index);
          uint16_t n = font_.U16(set);
          for (uint32_t i = 0; i < n && !font_.error(); ++i)
            rules.substitutions.push_back({glyph, font_.U16(set + 2 + 2 * i)});
        } else {
          if (index >= font_.U16(sub + 4)) continue;
          uint64_t set = sub + font_.U16(sub + 6 + 2 * index);
          uint16_t n = font_.U16(set);
          for (uint32_t i = 0; i < n && !font_.error(); ++i) {
            uint64_t ligature = set + font_.U16(set + 2 + 2 * i);
            Ligature entry{{glyph}, font_.U16(ligature)};
            uint16_t components = font_.U16(ligature + 2);
            // The stored count includes the first component, which comes from the coverage and is
            // not in the list. A count of 3 therefore reads two ids, at ligature + 4 and + 6.
            for (uint32_t c = 1; c < components && !font_.error(); ++c)
              entry.components.push_back(font_.U16(ligature + 4 + 2 * (c - 1)));
            rules.ligatures.push_back(std::move(entry));
          }
        }
      }
      if (font_.error()) return font_.TakeError();
    }
  }
  return font_.TakeError();
}

FontSubsetError Selector::ReadBitmapComponents(ClosureRules& rules) {
  std::optional<TableEntry> eblc = font_.Entry(Tag("EBLC")), ebdt = font_.Entry(Tag("EBDT"));
  if (!eblc || !ebdt || eblc->length == 0 || ebdt->length == 0) return SUBSET_OK;
  uint64_t eblc_end = uint64_t{eblc->offset} + eblc->length, ebdt_end = uint64_t{ebdt->offset} + ebdt->length;
  uint32_t sizes = font_.U32(eblc->offset + 4);
  for (uint32_t s = 0; s < sizes && !font_.error(); ++s) {
    uint64_t size = eblc->offset + 8 + 48 * uint64_t{s};
    if (size + 48 > eblc_end) return SUBSET_ERR_BAD_EBLC;
    uint64_t array = eblc->offset + uint64_t{font_.U32(size)};
    uint32_t subtables = font_.U32(size + 8);
    for (uint32_t t = 0; t < subtables; ++t) {
      uint64_t element = array + 8 * uint64_t{t};
      if (element + 8 > eblc_end) return SUBSET_ERR_BAD_EBLC;
      uint32_t first = font_.U16(element), last = font_.U16(element + 2);
      uint64_t header = array + font_.U32(element + 4);
      if (first > last || header + 8 > eblc_end) return SUBSET_ERR_BAD_EBLC;
      uint16_t index_format = font_.U16(header), image_format = font_.U16(header + 2);
      uint64_t image_data = ebdt->offset + uint64_t{font_.U32(header + 4)};
      // Only image formats 8 and 9 are composed of other glyphs; the others add no rule.
      if ((image_format != 8 && image_format != 9) || index_format < 1 || index_format > 5) continue;
      // The image offset of each glyph of the subtable, by index format.
      auto image_of = [&](uint32_t glyph) -> std::optional<uint64_t> {
        // Formats 1 to 3 are indexed by the distance from `first`; 4 and 5 are sparse and must be
        // searched. With a fixed image size of 40, glyph first + 3 starts at image_data + 120 in
        // format 2, while in format 5 the multiplier is the place in the id list.
        uint32_t i = glyph - first;
        switch (index_format) {
          case 1: return image_data + font_.U32(header + 8 + 4 * uint64_t{i});
          case 3: return image_data + font_.U16(header + 8 + 2 * uint64_t{i});
          case 2: return image_data + uint64_t{font_.U32(header + 8)} * i;
          default: {
            // Format 4: numGlyphs, then (glyph, offset) pairs; format 5: imageSize, big metrics, numGlyphs, ids.
            uint64_t ids = index_format == 4 ? header + 12 : header + 24;
            uint32_t n = font_.U32(index_format == 4 ? header + 8 : header + 20);
            for (uint32_t k = 0; k < n && !font_.error(); ++k) {
              if (index_format == 4 && font_.U16(ids + 4 * uint64_t{k}) == glyph)
                return image_data + font_.U16(ids + 4 * uint64_t{k} + 2);
              if (index_format == 5 && font_.U16(ids + 2 * uint64_t{k}) == glyph)
                return image_data + uint64_t{font_.U32(header + 8)} * k;
            }
            return std::nullopt;
          }
        }
      };
      for (uint32_t glyph = first; glyph <= last && glyph < count(); ++glyph) {
        std::optional<uint64_t> image = image_of(glyph);
        if (!image) continue;
        // Skips the metrics ahead of the component count: 5 bytes and a pad byte in format 8, 8
        // bytes in format 9.
        uint64_t components_at = *image + (image_format == 8 ? 5 + 1 : 8);
        if (components_at + 2 > ebdt_end) return SUBSET_ERR_BAD_EBLC;
        uint16_t n = font_.U16(components_at);
        if (n >= count()) return SUBSET_ERR_BAD_EBLC;
        for (uint32_t c = 0; c < n; ++c) {
          uint64_t at = components_at + 2 + 4 * uint64_t{c};
          if (at + 4 > ebdt_end) return SUBSET_ERR_BAD_EBLC;
          rules.bitmap_components.push_back({static_cast<uint16_t>(glyph), font_.U16(at)});
        }
      }
    }
  }
  return font_.TakeError();
}

// Extenders are collected as unconditional, whatever characters were asked for. A read error ends
// the walk but is not reported, and the rules gathered so far stay.
void Selector::ReadJstf(ClosureRules& rules) {
  std::optional<TableEntry> jstf = font_.Entry(Tag("JSTF"));
  if (!jstf || jstf->length == 0) return;
  uint16_t scripts = font_.U16(jstf->offset + 4);
  for (uint32_t i = 0; i < scripts && !font_.error(); ++i) {
    uint64_t script = jstf->offset + uint64_t{font_.U16(jstf->offset + 6 + 6 * uint64_t{i} + 4)};
    uint16_t extender = font_.U16(script);
    // Offset 0 means the script has no extender table; following it would read the script table
    // itself as a glyph list.
    if (extender == 0) continue;
    uint16_t n = font_.U16(script + extender);
    for (uint32_t g = 0; g < n && !font_.error(); ++g) rules.always.push_back(font_.U16(script + extender + 2 + 2 * g));
  }
  font_.TakeError();
}

void Selector::ReadBase(ClosureRules& rules) {
  std::optional<TableEntry> base = font_.Entry(Tag("BASE"));
  if (!base || base->length == 0) return;
  ForEachBaseReferenceGlyph(font_, base->offset, [&](uint64_t at) { rules.always.push_back(font_.U16(at)); });
}

// Assumes one fixed layout: the pair count at byte 68 of the table and the pairs from byte 76 on.
// A count that runs past the table is cut at its end instead of failing.
void Selector::ReadMort(ClosureRules& rules) {
  std::optional<TableEntry> mort = font_.Entry(Tag("mort"));
  if (!mort || mort->length == 0) return;
  uint64_t end = uint64_t{mort->offset} + mort->length;
  uint64_t lookup = mort->offset + 66;
  uint16_t units = font_.U16(lookup + 2);
  for (uint32_t i = 0; i < units; ++i) {
    uint64_t pair = lookup + 10 + 4 * uint64_t{i};
    if (pair + 4 > end) break;
    rules.substitutions.push_back({font_.U16(pair), font_.U16(pair + 2)});
  }
  font_.TakeError();
}

// Marks every component of `root`, nested ones included. A composite that contains itself is a broken font.
FontSubsetError Selector::MarkComponents(const GlyphOutlines& outlines, uint32_t root, uint8_t pass) {
  if (visited_.size() != keep_.size()) visited_.assign(keep_.size(), 0);
  ++generation_;
  struct Frame {
    uint32_t glyph;
    size_t depth;
  };
  std::vector<uint32_t> path;
  std::vector<Frame> work{{root, 0}};
  bool cycle = false;
  while (!work.empty() && !cycle) {
    Frame frame = work.back();
    work.pop_back();
    // Cuts the path back to this glyph's ancestors, since another branch may have been walked in
    // between. With root 10 using 20 and 30, glyph 30 is popped first and gives the path 10, 30;
    // popping 20 then turns it into 10, 20.
    path.resize(frame.depth);
    path.push_back(frame.glyph);
    bool readable = ForEachComponent(outlines.Glyph(font_, frame.glyph), [&](size_t, uint16_t component) {
      if (component >= count()) return;
      // This test has to come before the one on visited_: glyphs on the path below the root are
      // already stamped, so the other order would overlook a loop among them.
      if (std::ranges::find(path, component) != path.end()) {
        cycle = true;
        return;
      }
      Mark(component, pass);
      // The stamp, not the keep flag, decides whether to descend, because a component that was
      // itself requested may still have unmarked parts. A part shared by two branches is walked
      // once per root.
      if (visited_[component] == generation_) return;
      visited_[component] = generation_;
      work.push_back({component, path.size()});
    });
    // A damaged composite still pulls in what it names before the damage.
    static_cast<void>(readable);
  }
  return cycle ? SUBSET_ERR_BAD_MAXP : SUBSET_OK;
}

}  // namespace

// Needs readable glyf and loca even for a plain id list, as the outlines are read first. The glyph
// count is the size of `keep`, which may exceed maxp.numGlyphs. `kept` is added to and not reset,
// so it should be 0 on entry. After an error the flags may be partly set.
FontSubsetError FontSubset_BuildGlyphList(FontBufferIo& font, KeepListKind kind, uint16_t platform, uint16_t encoding,
                                          std::span<const uint32_t> list, bool closure, bool bitmap_closure,
                                          GlyphSelection& selection) {
  GlyphOutlines outlines;
  if (FontSubsetError e = ReadGlyphOutlines(font, outlines)) return e;
  Selector selector(font, selection);
  const uint32_t count = selector.count();
  if (closure)
    for (uint32_t g = 0; g < 3 && g < count; ++g) selection.keep[g] = 1;

  if (kind == KeepListKind::kGlyphIds) {
    for (uint32_t id : list)
      if (id < count) selection.keep[id] = 1;
  } else {
    std::vector<uint32_t> codes(list.begin(), list.end());
    // Symbol fonts map their characters from U+F000 on.
    if (std::optional<TableEntry> os2 = font.Entry(Tag("OS/2")); os2 && os2->length >= 66) {
      uint16_t first = font.U16(os2->offset + 64);
      // With a first character of 0xF020, code 0x41 becomes 0xF041. Codes of 256 and up are left
      // as they are.
      if (first >= 0xF000)
        for (uint32_t& code : codes)
          if (code < 256) code += first & 0xFF00;
    }
    std::optional<CmapRecord> record = FontCmap_FindSubtable(font, platform, encoding);
    if (!record) return SUBSET_ERR_BAD_FORMAT;
    CmapSubtable cmap(font, record->offset);
    if (cmap.error()) return cmap.error();
    auto mark = [&](uint32_t code) {
      uint32_t glyph = cmap.Map(code);
      if (glyph != 0 && glyph < count) selection.keep[glyph] = 1;
      return glyph;
    };
    for (uint32_t code : codes) mark(code);
    // A middle dot asked for as U+00B7 may be drawn from the bullet operator.
    bool wants_middle_dot = std::ranges::find(codes, 0xB7u) != codes.end();
    // `codes` already holds the symbol shift: with characters from U+F000 on, a request for U+00B7
    // has become U+F0B7 and the bullet operator is not considered.
    bool wants_bullet_operator = std::ranges::find(codes, 0x2219u) != codes.end();
    if (closure && platform == 3 && record->encoding == 1 && (cmap.format() == 4 || cmap.format() == 12) &&
        wants_middle_dot && !wants_bullet_operator && selection.Kept(cmap.Map(0xB7)))
      mark(0x2219);
  }

  if (!closure) {
    for (uint32_t g = 0; g < count; ++g)
      if (selection.keep[g] == 1) ++selection.kept, selection.largest = g;
    return font.TakeError();
  }

  ClosureRules rules;
  if (bitmap_closure)
    if (FontSubsetError e = selector.ReadBitmapComponents(rules)) return e;
  if (FontSubsetError e = selector.ReadGsub(rules)) return e;
  selector.ReadJstf(rules);
  selector.ReadBase(rules);
  selector.ReadMort(rules);

  // Pass n looks at the glyphs added in pass n. Pass numbers saturate at 255, and from there the last pass is
  // repeated until it adds nothing.
  for (uint32_t pass = 1;; ++pass) {
    uint8_t this_pass = static_cast<uint8_t>(std::min<uint32_t>(pass, 255));
    uint8_t next = static_cast<uint8_t>(std::min<uint32_t>(pass + 1, 255));
    uint32_t added_before = selector.added();
    uint32_t counted = 0;
    for (uint32_t g = 0; g < count; ++g) {
      // Below 255 a glyph marked in this pass carries a higher number and waits for the next one.
      // From 255 on the two numbers coincide, so the glyphs flagged 255 are looked at again each
      // time.
      if (selection.keep[g] != this_pass) continue;
      ++counted;
      if (FontSubsetError e = selector.MarkComponents(outlines, g, next)) return e;
    }
    if (counted == 0) break;
    for (const Pull& pull : rules.bitmap_components)
      if (selection.keep[pull.from] == this_pass) selector.Mark(pull.to, next);
    // The range test on `from` is needed because mort and format 1 coverages can name ids past the
    // glyph count. Bitmap rules are recorded only for glyphs within it.
    for (const Pull& pull : rules.substitutions)
      if (pull.from < count && selection.keep[pull.from] == this_pass) selector.Mark(pull.to, next);
    // A ligature is kept once all its components are, in whatever pass the last of them arrived.
    for (const Ligature& ligature : rules.ligatures)
      if (std::ranges::all_of(ligature.components, [&](uint16_t c) { return selection.Kept(c); }))
        selector.Mark(ligature.glyph, next);
    for (uint16_t glyph : rules.always) selector.Mark(glyph, next);
    // At 255 `counted` can no longer fall to 0, since the flags keep matching, so an unchanged
    // tally of additions has to end the loop.
    if (this_pass == 255 && selector.added() == added_before) break;
  }
  for (uint32_t g = 0; g < count; ++g)
    if (selection.keep[g] != 0) ++selection.kept, selection.largest = g;
  return font.TakeError();
}

}  // namespace qva::fonts
