// Setup mode as other folders see it: the five setup screens, opened from the keyboard step.
#pragma once

void CommunicationsSetup();  // F5
void VideoSetup();           // F6
void KeyboardSetup();        // F7
void EmulationSetup();       // F8
void FileSetup();            // F9
