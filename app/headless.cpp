// Headless show: the start-up over an offscreen canvas and the manual music clock.
#include "app/headless.h"

#include "app/playthrough.h"
#include "app/startup.h"
#include "common/canvas.h"
#include "platform/platform.h"
#include "runtime/music.h"

bool OpenHeadlessShow(int canvasWidth, int canvasHeight) {
    TuneShowHeap();
    // The pictures, the track and the models decode on worker threads while the context is made.
    PrepareShowAssets();
    SetCanvasSize({canvasWidth, canvasHeight});
    if (!PlatformOpenHeadless(canvasWidth, canvasHeight)) {
        AbandonShowStartup();
        return false;
    }
    SetMusicOutput(MusicOutputManual);
    ResizeView(canvasWidth, canvasHeight);
    InitDemo();
    RestartPlaythrough();
    return true;
}
