function build_tavikmex_grab (driverDir, outDir)
%BUILD_TAVIKMEX_GRAB Build the tavikmex_grab plug-in at the MATLAB or Octave prompt, without CMake.
%   BUILD_TAVIKMEX_GRAB(DRIVERDIR) compiles tavikmex_grab with MATLAB's or
%   Octave's mex against the QCamDriver library in the folder DRIVERDIR
%   (QCamDriver.lib on Windows, libQCamDriver.so elsewhere) and writes the
%   plug-in and its help text tavikmex_grab.m into the current folder.
%   BUILD_TAVIKMEX_GRAB(DRIVERDIR, OUTDIR) writes them into OUTDIR.
%
%   At run time the plug-in needs the driver library: on Windows keep
%   QCamDriver.dll beside the plug-in or on the PATH; elsewhere the plug-in
%   is linked to look in DRIVERDIR.
%
%   Example, from the project's folder:
%       build_tavikmex_grab('C:\Program Files\QCam\lib', pwd)

  if nargin < 1 || isempty (driverDir)
    error ('build_tavikmex_grab: name the folder that holds the QCamDriver library');
  end
  if nargin < 2 || isempty (outDir)
    outDir = pwd;
  end
  here = fileparts (mfilename ('fullpath'));
  top = fileparts (here);
  sources = {fullfile(here, 'tavikmex_grab.cpp'), fullfile(here, 'frame_matrix.cpp'), ...
             fullfile(here, 'pixel_buffer.cpp'), fullfile(here, 'large_pages.cpp'), ...
             fullfile(here, 'frame_info.cpp'), fullfile(here, 'grab_errors.cpp'), ...
             fullfile(here, 'matrix_layout.cpp'), fullfile(top, 'core', 'grab_sequence.cpp'), ...
             fullfile(top, 'core', 'camera_status.cpp')};
  includes = {['-I' fullfile(top, 'core')], ['-I' here]};
  driver = {['-L' driverDir], '-lQCamDriver'};

  if exist ('OCTAVE_VERSION', 'builtin')
    % Octave's mex takes mkoctfile's options; the run path lets the plug-in find the driver.
    output = fullfile (outDir, 'tavikmex_grab.mex');
    mex (includes{:}, driver{:}, ['-Wl,-rpath,' driverDir], '-o', output, sources{:});
  else
    % mxGetPr on integer matrices needs the separate-complex interface of R2017b.
    mex ('-R2017b', includes{:}, driver{:}, '-outdir', outDir, '-output', 'tavikmex_grab', sources{:});
  end
  copyfile (fullfile (here, 'tavikmex_grab.m'), fullfile (outDir, 'tavikmex_grab.m'));
  fprintf ('tavikmex_grab built in %s\n', outDir);
end
