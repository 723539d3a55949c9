#pragma once
// The data dictionary: the nine data files with their record layouts, keys and relations,
// declared once as data, and the one global record buffer of each file.
#include <string>
#include <vector>

#include "framework/data/relation_manager.h"
#include "platform/record.h"

namespace razazo {

// Layouts of the nine files.
const RecordLayout& KalkLayout();
const RecordLayout& FremdLayout();
const RecordLayout& LohnLayout();
const RecordLayout& FixbeLayout();
const RecordLayout& FremneuLayout();
const RecordLayout& AuftragLayout();
const RecordLayout& AkalkLayout();
const RecordLayout& TextLayout();
const RecordLayout& MwstLayout();

// All nine in start-up order: kalk, fremd, lohn, fixbe, fremneu, auftrag, akalk, text, mwst.
const std::vector<const RecordLayout*>& AllLayouts();
// By label ("lohn") or prefix ("LOH"), case-insensitive; nullptr when unknown.
const RecordLayout* FindLayout(std::string_view label_or_prefix);

// The relations between the files (parent -> child with keys and rules).
const std::vector<RelationDecl>& Relations();

// The global record buffer of each file. They live for the whole program.
RecordBuffer& KalkRecord();
RecordBuffer& FremdRecord();
RecordBuffer& LohnRecord();
RecordBuffer& FixbeRecord();
RecordBuffer& FremneuRecord();
RecordBuffer& AuftragRecord();
RecordBuffer& AkalkRecord();
RecordBuffer& TextRecord();
RecordBuffer& MwstRecord();
RecordBuffer& RecordOf(const RecordLayout& layout);
// Clears every global buffer (texts to blanks, numbers to zero).
void ClearAllRecords();

}  // namespace razazo
