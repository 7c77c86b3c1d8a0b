# The file version each stand-in DLL of the Windows build carries in its
# version resource (standin_version.rc.in), as a driver's library does: the
# tool's diagnostic log names it, and the Wine tests read it there.
set(SIM_VERSION_nvapi.dll 0.1.0.1)
set(SIM_VERSION_atipdlxx.dll 0.1.0.2)
set(SIM_VERSION_KAV.DLL 0.1.0.3)
set(SIM_VERSION_USER32.dll 0.1.0.4)
