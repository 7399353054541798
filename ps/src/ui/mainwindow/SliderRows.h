#pragma once
// The effect sliders as data: which slider, with which line edit, calls which apply handler with
// which selector, the card whose checked state lets it act, and the engine operation it runs.
// The window finds its widgets by these names; the engine call lives in MainWindowSliderOperations.
#include <vector>

namespace mainwindow {

// Where a handler's picture starts: the current history step, or on the cards with a manual
// brush the brushed picture while brush strokes are in effect.
enum class SliderSource { Step, BrushAware };

struct SliderRow {
  const char* slider;
  const char* lineEdit;
  const char* card;  // nullptr: the handler acts whichever card is open
  const char* handler;
  int selector;           // 0: the handler takes the value alone
  const char* operation;  // the engine member it runs
  float factor;           // the engine gets value * factor (the chin length is negated)
  SliderSource source;
  // The other slider of a two-slider card: its operation runs first, with its current value.
  const char* partner;
};

// Every effect slider of every card.
const std::vector<SliderRow>& sliderRows();

// The row a handler runs for a selector; nullptr when the wiring never sends that pair.
const SliderRow* findSliderRow(const char* handler, int selector);
// The row of a slider by its object name; nullptr for a slider without an effect.
const SliderRow* findSliderRowBySlider(const char* slider);

}  // namespace mainwindow
