// The list of a document's optional content groups (/OCProperties /OCGs): readers find in it the
// groups whose visibility the configurations set, and draw a group it lacks as shown. A copy of the
// properties without the list (left out of the save as too heavy to read, or damaged) gets one
// written anew from the groups the configurations name, so that a layer hidden by default stays
// hidden.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

// Gives the properties (a dictionary) a list of content groups, and an empty default
// configuration, where they have none; false when they had both.
bool MendContentGroupList(QPDFObjectHandle properties);
