// The other half of CreateUiFactories for tests that make the factories in SetUp: the program
// keeps them for its life, a test process makes them again for each test.
#pragma once

// Releases the Direct2D, DirectWrite and WIC factories and sets them to null.
void ReleaseUiFactories();
