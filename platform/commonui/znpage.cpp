// Base of the client's pages: a frame that is also a page element of the client.
#include "znpage.h"

ZnPage::ZnPage(QWidget* parent) : QFrame(parent) {}

ZnPage::~ZnPage() = default;

ZN::_PageData ZnPage::pageData()
{
    return ZN::_PageData();
}
