// The main, card and guide windows' common part: the frame's creation step, the window's own
// catalogue connection and the viewer that shows its picture.
#pragma once

#include "frame/CommonFrame.h"
#include "toolkit/Form.h"

#include <QString>

#include <memory>

namespace db {
class Connection;
}
class cPicScroll;

namespace frame {

// The members keep the names the windows' own code uses; each window's file, where the
// connection and the viewer are complete types, ends them.
template<class T>
class ViewerWindow : public tk::DefaultForm<T>
{
protected:
    using tk::DefaultForm<T>::DefaultForm;

    void Form_Initialize() override { commonInitialize(); }

    std::unique_ptr<db::Connection> conexion;
    QString sPathBD;
    std::unique_ptr<cPicScroll> mcPicScroll;
    // The full path of the picture the viewer shows.
    QString sPathImage;
};

} // namespace frame
