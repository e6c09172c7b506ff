#include <QTest>
class E2e : public QObject { Q_OBJECT };
QTEST_MAIN(E2e)
#include "window_e2e_test.moc"
