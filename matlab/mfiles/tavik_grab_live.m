function result = tavik_grab_live(varargin)
%TAVIK_GRAB_LIVE Show a camera's newest frame in a figure as it comes.
%   TAVIK_GRAB_LIVE opens the first camera, starts its stream in the
%   background and shows its newest frame in a figure, upright, with the
%   camera's frame rate, the frames it lost and the frame's minimum and
%   maximum in the title, until the figure is closed; then it stops the
%   stream and closes the camera (Ctrl-C too).
%   TAVIK_GRAB_LIVE(N) ends after N frames shown, the figure left open.
%   TAVIK_GRAB_LIVE(..., 'Camera', K), 'UniqueId', U, 'Settings', S,
%   'Ring', R: the camera chosen and set as TAVIKMEX_GRAB('Open', ...)
%   does, and the stream's ring (16 frames).
%   TAVIK_GRAB_LIVE(CAM, ...) shows the stream of a TAVIK_GRAB_CAMERA
%   already open, and leaves the camera open, its stream stopped.
%   R = TAVIK_GRAB_LIVE(...) returns a struct: frames (shown), lost (the
%   camera's frames lost), rate (the camera's frames a second, over the
%   whole view) and seconds.
%
%   Each frame shown is the newest the camera gave when the figure was
%   ready for it: a figure slower than the camera skips frames, which the
%   camera did not lose (they are not counted in lost).
%
%   See also TAVIK_GRAB_CAMERA, TAVIKMEX_GRAB.

  frameLimit = Inf;
  cam = [];
  if (~isempty(varargin) && isa(varargin{1}, 'tavik_grab_camera'))
    cam = varargin{1};
    varargin(1) = [];
  end
  if (~isempty(varargin) && isnumeric(varargin{1}))
    frameLimit = varargin{1};
    varargin(1) = [];
  end
  ring = {};
  ringAt = find(strcmpi(varargin(1:2:end), 'Ring'));
  if (~isempty(ringAt))
    ring = varargin(2 * ringAt(1) - 1:2 * ringAt(1));
    varargin(2 * ringAt(1) - 1:2 * ringAt(1)) = [];
  end
  ownCamera = isempty(cam);
  if (ownCamera)
    cam = tavik_grab_camera('Quiet', true, varargin{:});
  end
  cam.start(ring{:});
  % Whatever ends the view (the figure closed, N frames, an error, Ctrl-C),
  % the stream stops, and a camera opened here is closed.
  finish = onCleanup(@() endView(cam, ownCamera));

  fig = figure('Name', 'tavik_grab live', 'NumberTitle', 'off');
  [image, info, state] = cam.peek();
  axesShown = axes('Parent', fig);
  shownImage = imagesc(image, 'Parent', axesShown, [0, 2 ^ double(info.bits) - 1]);
  axis(axesShown, 'image');
  colormap(axesShown, gray(256));
  started = tic;
  firstDelivered = state.delivered;
  shown = 1;
  rate = 0;
  while (true)
    seconds = toc(started);
    if (seconds > 0)
      rate = (state.delivered - firstDelivered) / seconds;
    end
    title(axesShown, sprintf('%.1f frames/s   %d lost   minimum %d   maximum %d', rate, state.lostByCamera, ...
                             double(min(image(:))), double(max(image(:)))));
    drawnow;
    if (shown >= frameLimit || ~ishandle(fig))
      break;
    end
    [image, info, state] = cam.peek();
    if (~ishandle(fig))
      break;
    end
    set(shownImage, 'CData', image);
    shown = shown + 1;
  end
  result = struct('frames', shown, 'lost', state.lostByCamera, 'rate', rate, 'seconds', toc(started));
end

function endView(cam, ownCamera)
  try
    cam.stop();
  catch
  end
  if (ownCamera)
    delete(cam);
  end
end
