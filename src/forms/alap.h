// The about screen `alap` ("Alap"): the credits picture images/credit.png of the program
// folder, scaled to the window with its proportions kept, and "Bezárás".
#pragma once

#include "controls/mycontrols.h"
#include "forms/screen.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

namespace tez {

// A picture scaled to the control's size, its proportions kept, centred.
class CreditPicture : public QWidget {
    Q_OBJECT
public:
    explicit CreditPicture(QWidget *parent = nullptr);
    void setPicture(const QPixmap &p);
    const QPixmap &picture() const { return picture_; }
    // Where the picture is drawn inside the control.
    QRect pictureRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPixmap picture_;
};

// The glass frame of the shell's screens: where the desktop composition allows it, the frame
// reaches 150 pixels into the window on the left, 20 on the right, 50 at the top and 50 at the
// bottom, over a black background; elsewhere nothing happens and nothing is said.
void extendGlassFrame(QWidget &window);

class alap : public Screen {
    Q_OBJECT
public:
    static std::unique_ptr<alap> create(QWidget *parent = nullptr) { return make<alap>(parent); }
    ~alap() override { finish(); }

    // The credits picture: images/credit.png of the program folder, else the one beside the
    // executable.
    static QString picturePath();

    CreditPicture *Image1 = nullptr;
    mycommandbutton *cmdBezaras = nullptr;

protected:
    bool opening() override;

private:
    friend class Screen;
    explicit alap(QWidget *parent);
};

} // namespace tez
