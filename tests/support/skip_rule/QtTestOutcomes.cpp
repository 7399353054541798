// One QtTest program per outcome (OUTCOME_* chosen by the build).
#include <QtTest>

class Outcome : public QObject {
  Q_OBJECT
 private slots:
#if defined(OUTCOME_skips_in_init)
  // A skip here makes QtTest leave out the test functions, so first() does not run.
  void initTestCase() { QSKIP("data absent on purpose"); }
  void first() { QVERIFY(true); }
#elif defined(OUTCOME_fails)
  void first() { QFAIL("fails on purpose"); }
  void second() { QCOMPARE(1, 2); }
#elif defined(OUTCOME_skips)
  void first() { QSKIP("data absent on purpose"); }
  void second() { QSKIP("data absent on purpose"); }
#elif defined(OUTCOME_passes_and_skips)
  // One function passes, so the run is not entirely skipped.
  void first() { QCOMPARE(1 + 1, 2); }
  void second() { QSKIP("data absent on purpose"); }
#endif
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(Outcome)
#include "QtTestOutcomes.moc"
