#pragma once
// A plain widget that hands its painting to a callback, like a paint box:
// the owner draws from its own state, the widget keeps none.
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

class TPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPaintBox(QWidget* Parent = nullptr) : QWidget(Parent) {}
  std::function<void(QPainter&)> OnPaint;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!OnPaint) return;
    QPainter Canvas(this);
    OnPaint(Canvas);
  }
};
