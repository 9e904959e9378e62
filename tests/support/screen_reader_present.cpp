/*
 * Switches the platform's accessibility on or off, and does nothing when there is no platform
 * integration or it offers no accessibility object.
 */
#include "support/screen_reader_present.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace murmuro::testing {

void setScreenReaderPresent(bool present)
{
    if (QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration())
        if (QPlatformAccessibility* accessibility = platform->accessibility())
            accessibility->setActive(present);
}

} // namespace murmuro::testing
