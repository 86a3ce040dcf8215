/*
 * Defines both interfaces' virtual destructors out of line, which gives their vtables one home.
 */
#include "core/inputjudge.h"

InputJudge::View::~View() = default;

InputJudge::~InputJudge() = default;
