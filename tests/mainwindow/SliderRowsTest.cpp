// The slider table itself: one row per slider and per handler call, each line edit the
// slider's partner, and the two sliders of a card pointing at each other.
#include "SliderRows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

using mainwindow::findSliderRow;
using mainwindow::findSliderRowBySlider;
using mainwindow::sliderRows;

TEST(SliderRows, EachSliderHasItsLineEditAndOneRow) {
  std::set<std::string> sliders;
  for (const mainwindow::SliderRow& row : sliderRows()) {
    const std::string slider = row.slider;
    ASSERT_EQ(slider.rfind("Slider_", 0), 0u) << slider;
    EXPECT_EQ(std::string(row.lineEdit), "LineEdit_" + slider.substr(7)) << slider;
    EXPECT_TRUE(sliders.insert(slider).second) << slider << " twice";
    EXPECT_EQ(findSliderRowBySlider(row.slider), &row) << slider;
    if (row.card != nullptr) {
      EXPECT_EQ(std::string(row.card).rfind("BtnCard_", 0), 0u) << slider;
    }
  }
  EXPECT_EQ(sliders.size(), 45u);
  EXPECT_EQ(findSliderRowBySlider("Slider_mirrorPos"), nullptr);
}

// Every handler call the wiring makes finds its own row; whitening's two sliders share one.
TEST(SliderRows, EveryHandlerCallFindsItsRow) {
  std::set<std::pair<std::string, int>> calls;
  for (const mainwindow::SliderRow& row : sliderRows()) {
    const bool fresh = calls.insert({row.handler, row.selector}).second;
    const mainwindow::SliderRow* found = findSliderRow(row.handler, row.selector);
    ASSERT_NE(found, nullptr) << row.slider;
    if (fresh)
      EXPECT_EQ(found, &row) << row.slider;
    else
      EXPECT_STREQ(row.handler, "applyMeibai") << row.slider;
  }
  EXPECT_EQ(findSliderRow("applyNose", 2), nullptr);
  EXPECT_EQ(findSliderRow("applyZuichun", 2), nullptr);
}

TEST(SliderRows, TwoSliderCardsPointAtEachOther) {
  int pairs = 0;
  for (const mainwindow::SliderRow& row : sliderRows()) {
    if (row.partner == nullptr) continue;
    const mainwindow::SliderRow* other = findSliderRowBySlider(row.partner);
    ASSERT_NE(other, nullptr) << row.slider;
    ASSERT_NE(other->partner, nullptr) << row.slider;
    EXPECT_STREQ(other->partner, row.slider);
    EXPECT_STREQ(other->card, row.card);
    EXPECT_STREQ(other->handler, row.handler);
    EXPECT_EQ(row.selector + other->selector, 3) << row.slider;  // selectors 1 and 2
    ++pairs;
  }
  EXPECT_EQ(pairs, 10);  // eyes, nose, eye corners, brows, side chin
}
