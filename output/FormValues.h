// Edited form values in the written PDF: check boxes and radio buttons set with qpdf, widgets of
// pages that are not written pruned from each source's form, and one interactive form for the
// output made from the widgets it really holds.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The first key (byte order) of the widget's /AP /N dictionary that is not /Off, with its leading
// "/"; empty when there is none or /AP /N is not a dictionary.
std::string OnStateName(QPDFObjectHandle widget);

// A button value that picks one widget: "#<page index>:<annotation index>" (the ":" part may be
// missing and then means annotation 0). False for any other value.
bool ParseWidgetPick(const std::wstring& value, long long& pageIndex, long long& annotIndex);

// Sets what the form filling of PDFium leaves to qpdf (full field name -> value): /V of the
// matching button fields and /AS of their widgets, and /V of drop-downs given a value that is none
// of their choices and that PDFium took no typing for, with an appearance drawn for it.
void ApplyFieldValues(QPDF& doc, QPDFAcroFormDocumentHelper& forms,
                      const std::map<std::wstring, std::wstring>& values);

// What pruning did to a form that serves several saves (the documents a split keeps): each field
// node whose /Kids it replaced, in the order it finished them, with the array the node held in the
// file. Which nodes a pruning replaces does not depend on the pages it keeps, so the next pruning
// puts these arrays back and prunes only these nodes again, instead of walking every field.
struct PrunedKids {
  bool done = false;  // the form was walked once; `nodes` is all there is to prune
  std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> nodes;
};

// Removes the widgets of pages whose index is not in `keptPages` from the /Kids of the fields.
// With `pruned`, the form is pruned anew for these pages (from the arrays in the file) and what
// the pruning replaced is recorded there.
void PruneFormKids(QPDF& doc, const std::vector<QPDFPageObjectHelper>& pages,
                   const std::set<int32_t>& keptPages, PrunedKids* pruned = nullptr);

// Writes the output's /AcroForm from the widgets on its pages and the forms of the sources. A
// source's /NeedAppearances is kept unless its fields were drawn anew for this save (`drawnSources`:
// filled by PDFium, which gives every field of the copy its appearance) and every widget of the
// output has an appearance: readers redrawing them from the form's fonts could lose what those
// fonts cannot show. With `into`, the form is written into that catalog rather than the output's
// (a save in place, whose new catalog it is).
void MergeAcroForms(QPDF& out, const std::map<int32_t, std::unique_ptr<QPDF>>& docs,
                    const std::set<int32_t>& formSources, const std::set<int32_t>& drawnSources = {},
                    QPDFObjectHandle into = QPDFObjectHandle());
