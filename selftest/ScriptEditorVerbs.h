// Script verbs that reach the text-box editor, the signature pad and the ID-card dialog.
#pragma once

#include <string>

// "textat": page, x, y and text separated by ","; a new text box at that point of the page,
// its text set and committed.
void ScriptTextAt(const std::wstring& argument);
// "sigcap": two strokes written on the signature pad.
void ScriptSignatureStrokes();
// "sigdone": the pad's strokes saved as a signature, the pad closed and the signature placed.
void ScriptSignatureDone();
// "idcard": the ID-card dialog opened with the front photo and, after a ",", the back photo.
void ScriptIdCard(const std::wstring& argument);
// "idrot": side 0 (front) or 1 (back) turned a quarter further; other sides do nothing.
void ScriptIdCardTurn(const std::wstring& argument);
// "idgen": the ID-card copy made.
void ScriptIdCardCreate();
